#pragma once
// Where one window goes among the others, for the window planner: what a
// place gives up, tier by tier (a title bar left without a piece to grab, a
// panel, a table, a title bar, another window, the window's own size, a
// device window's other parts, its console), and the search for the place
// that gives up least. Geometry helpers the planner shares with it.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "platform/core/window_planner.h"

namespace platform::planner {

// Of a title bar: its icon and the start of its caption, or the piece just
// before its three buttons. One of them left uncovered, it can be grabbed.
constexpr int kReach = 40;

// The steps from a window's natural size to its least.
constexpr int kSteps = 2;

// What a place costs, tier by tier, compared in this order.
enum Tier { kReachT, kPanelT, kTableT, kTitleT, kWindowT, kSizeT, kBodyT, kConsoleT, kWantT, kTieY, kTieX, kTiers };
// The tiers of what a place gives up (the rest only choose among equals).
constexpr int kGivenUp = kConsoleT + 1;
using Cost = std::array<int64_t, kTiers>;

struct Item {
    Rect at;
    int of = -1;        // the window it belongs to (-1: the main window)
    bool part = false;  // a part of a device window's body
};

// A title bar in reach, by the pieces of it in view.
struct Bar {
    int of = -1;
    std::vector<Rect> free;
};

// Everything a window being placed should leave in view, by weight.
struct Scene {
    Rect area;                // where it may go
    std::vector<Rect> hard;   // never covered
    std::vector<Bar> bars;
    std::vector<Item> panels, tables, windows, titles, consoles;
    std::vector<Item> body;   // the device windows in view, their parts above included
    std::vector<Rect> over;   // the windows that would lie over its own title bar
};

// How a place is chosen among places that give up the same.
struct Preference {
    std::optional<Point> wanted;  // the nearer the better
    int y = 0, x = 0;             // +1: the higher (further left) the better; -1: the lower (further right)
};

struct Candidate {
    Rect at;
    int64_t shrink = 0;  // how much smaller than its natural size
};

// `region` less `cut`, as rectangles that do not overlap.
std::vector<Rect> Minus(const std::vector<Rect>& region, const Rect& cut);
std::vector<Rect> Clip(const std::vector<Rect>& region, const Rect& to);
Size Bounded(Size s, Size by);
// Where a part of a window lies with the window at `frame`.
Rect PartAt(const Part& p, Size measured, const Rect& frame);
Rect TitleBar(const Window& w, const Rect& at);
std::array<Rect, 2> ReachPieces(const Rect& bar);
// A rectangle moved, and made smaller if it must be, to lie inside `area`.
Rect FittedInto(const Rect& area, Rect r);

// The cost of `c` in `out`; false as soon as it cannot be less than `best`.
bool Cheaper(const Scene& s, const Candidate& c, int title, const Preference& p, const Cost* best, Cost& out);
// On its area and clear of what is never covered.
bool Fits(const Scene& s, const Rect& r);
int64_t Shrink(Size natural, Size s);
// The sizes a window may take, its natural size first, down to its least.
std::vector<Size> Sizes(Size natural, Size least, Size area);
// The best place in the scene for a window of these sizes; with `bound`,
// only a place that gives up less than it.
std::optional<std::pair<Rect, Cost>> Search(const Scene& s, Size natural, const std::vector<Size>& sizes, int title,
                                            const Preference& p, std::optional<Cost> bound = std::nullopt);
bool LessGivenUp(const Cost& a, const Cost& b);
bool NothingGivenUp(const Cost& c);
// What a place at `r` gives up in the scene, heaviest first.
std::vector<Concession> GivenUp(const Scene& s, const Rect& r, int title, int self, Size natural);

}  // namespace platform::planner
