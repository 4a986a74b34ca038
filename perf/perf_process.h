#pragma once
// Timing a program the way a user runs it: a child process, its standard
// output into a file, the wall clock around it and its peak memory.
#include <fcntl.h>
#include <spawn.h>
#include <sys/ptrace.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace perf {

// A new folder /tmp/NAME_XXXXXX for a benchmark's files; empty, and said,
// when none can be made.
inline std::filesystem::path MakeTempDir(const std::string& name)
{
    std::string pattern = "/tmp/" + name + "_XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("mkdtemp");
        return {};
    }
    return pattern;
}

// The navsift of this build: $FIXBENCH_BUILD_DIR/analysis/navsift, else the
// one beside this benchmark's own folder.
inline std::string NavsiftPath()
{
    if (const char* dir = std::getenv("FIXBENCH_BUILD_DIR"); dir != nullptr && *dir != '\0') {
        return std::string(dir) + "/analysis/navsift";
    }
    namespace fs = std::filesystem;
    return (fs::canonical("/proc/self/exe").parent_path().parent_path() / "analysis" / "navsift").string();
}

// Wall-clock seconds of one run with its standard output into `out` (and its
// standard error into `err` when one is given), started in `cwd` when one is
// given; negative when it could not start or failed.
// The kibibytes that the line beginning with `field` of /proc/PID/`file`
// gives; 0 when the process is gone.
inline long ProcKiB(pid_t pid, const char* file, const char* field)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/%s", pid, file);
    std::FILE* f = std::fopen(path, "re");
    if (f == nullptr) {
        return 0;
    }
    char line[256];
    long kib = 0;
    const std::size_t n = std::strlen(field);
    while (std::fgets(line, sizeof line, f) != nullptr) {
        if (std::strncmp(line, field, n) == 0) {
            kib = std::atol(line + n);
            break;
        }
    }
    std::fclose(f);
    return kib;
}

// Peak resident size of one process so far (its high-water mark, which
// only grows) in kibibytes; 0 when it is gone.
inline long VmHwmKiB(pid_t pid)
{
    return ProcKiB(pid, "status", "VmHWM:");
}

// Wall-clock seconds and peak resident memory of one run.
struct Measured {
    double seconds = -1;  // negative when it could not start or failed
    int exitStatus = -1;  // the run's exit status; -1 when it did not exit
    double elapsed = -1;  // the run's time whatever its exit status
    // The peak resident size of the run's own process: its high-water mark,
    // read as it ends.
    double peakMiB = 0;
    // Processor time, user and system, of the run and of the children it
    // waited for.
    double cpuSeconds = 0;
};

// Starts one run with its standard output (and standard error, when `err`
// is given) into files, in `cwd` when one is given; -1 when it cannot start.
// With `own_group` it leads a process group of its own, which its children
// join, so the whole run can be ended at once.
inline pid_t Spawn(const std::vector<std::string>& argv, const std::filesystem::path& out,
                   const std::filesystem::path& cwd = {}, const std::filesystem::path& err = {},
                   bool own_group = false)
{
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (!err.empty()) {
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    if (!cwd.empty()) {
        posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    }
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    if (own_group) {
        posix_spawnattr_setpgroup(&attr, 0);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    }
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        return -1;
    }
    return pid;
}

// One run as `Timed` makes it, with the peak memory of the child.
inline Measured TimedWithPeak(const std::vector<std::string>& argv, const std::filesystem::path& out,
                              const std::filesystem::path& cwd = {}, const std::filesystem::path& err = {});

inline double Timed(const std::vector<std::string>& argv, const std::filesystem::path& out,
                    const std::filesystem::path& cwd = {}, const std::filesystem::path& err = {})
{
    return TimedWithPeak(argv, out, cwd, err).seconds;
}

inline Measured TimedWithPeak(const std::vector<std::string>& argv, const std::filesystem::path& out,
                              const std::filesystem::path& cwd, const std::filesystem::path& err)
{
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = Spawn(argv, out, cwd, err);
    if (pid < 0) {
        return {};
    }
    // The peak a parent is told (ru_maxrss) counts the memory of the process
    // that started the run as well: a spawned child runs in its parent's
    // memory until it starts its program. The run is traced only to stop it
    // as it ends, where its own high-water mark is read.
    const bool traced = ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACEEXIT) == 0;
    long hwm_kib = 0;
    int status = 0;
    struct rusage usage {};
    for (;;) {
        if (wait4(pid, &status, __WALL, &usage) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if (!WIFSTOPPED(status)) {
            break;
        }
        int signal = WSTOPSIG(status);
        if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
            hwm_kib = VmHwmKiB(pid);
            signal = 0;
        } else if (status >> 16 != 0) {
            signal = 0;  // another stop of the tracing, not a signal
        }
        ptrace(PTRACE_CONT, pid, nullptr, signal);
    }
    Measured m;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.seconds = (WIFEXITED(status) && WEXITSTATUS(status) == 0) ? seconds : -1;
    m.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    m.elapsed = seconds;
    // Untraced (tracing refused), the parent's figure, which may count more.
    m.peakMiB = (traced && hwm_kib > 0 ? hwm_kib : usage.ru_maxrss) / 1024.0;  // kibibytes on Linux
    m.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    return m;
}

// What tools/run-perf reads of a benchmark: first a line "goals: N", the
// number of goals it judges, then one line per goal ending in ": met" or
// ": missed" (Verdict's word after ": ", nothing after it). No other line
// holds either word. A benchmark exits 0 when it ran, whatever its goals;
// only a run that could not be measured exits otherwise.
inline void DeclareGoals(int goals)
{
    std::printf("goals: %d\n", goals);
    std::fflush(stdout);
}

inline const char* Verdict(bool met) { return met ? "met" : "missed"; }

}  // namespace perf
