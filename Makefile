# One-command entry points; each installs what it needs first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all bootstrap configure build test perf sanitize run demo install clean

all: build

bootstrap:
	@bash tools/bootstrap

configure: bootstrap
	@cmake -S . -B $(BUILD) -G Ninja >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

test: build
	@cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 300

perf: build
	@cmake --build $(BUILD) -j $(JOBS) --target perf_all
	@bash tools/run-perf $(BUILD)

# The whole suite built with sanitizers, in a tree of its own:
# `make sanitize` (address,undefined) or `make sanitize SANITIZE=thread`.
comma := ,
SANITIZE ?= address,undefined
SANITIZE_BUILD ?= build-sanitize-$(subst $(comma),-,$(SANITIZE))
sanitize: bootstrap
	@cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DFIXBENCH_SANITIZE=$(SANITIZE) >/dev/null
	@cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	@cd $(SANITIZE_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 900

# The bench and what it starts (navsift, for MAKEKML), nothing else built;
# `make run ARGS="--all-menus"` passes ARGS on to fixbench.
ARGS ?=
run: configure
	@cmake --build $(BUILD) -j $(JOBS) --target fixbench navsift_beside_fixbench
	@bash tools/run-fixbench $(BUILD) $(ARGS)

# tools/demo builds the programs it runs itself.
demo: configure
	@bash tools/demo $(BUILD)

# fixbench and navsift into $(PREFIX)/bin, through sudo where that folder is
# not the user's to write.
PREFIX ?= /usr/local
install: configure
	@cmake --build $(BUILD) -j $(JOBS) --target fixbench navsift
	@if mkdir -p "$(PREFIX)/bin" 2>/dev/null && [ -w "$(PREFIX)/bin" ]; then \
		cmake --install $(BUILD) --prefix "$(PREFIX)"; \
	else \
		sudo cmake --install $(BUILD) --prefix "$(PREFIX)"; \
	fi

# The sanitizer trees `make clean` cleans besides $(BUILD).
SANITIZE_BUILDS ?= $(wildcard build-sanitize-*)

# Only what the build made: whatever else stands in the build folder stays.
clean:
	@if [ -f $(BUILD)/build.ninja ]; then cmake --build $(BUILD) --target clean; fi
	@for d in $(SANITIZE_BUILDS); do if [ -f $$d/build.ninja ]; then cmake --build $$d --target clean; fi; done
