// TTFF accuracy of the real bench against what the machine itself allows.
// The main window, its session and four device windows (offscreen) run a
// COLD test against four receivers emulated in processes of their own on
// pseudo-terminals; each TTFF the bench measures is compared with the
// restart-to-fix time its receiver wrote, on the receiver's own clock.
// Beside it, in the same run, a plain reader at normal priority waits in
// read() on a pseudo-terminal of the same kind while another process writes
// it a line every few milliseconds, each line carrying the moment it was
// written: the reader's lateness is what the machine allows a program that
// reads a port in the bench's place (its session, and so its scheduling
// group). A second such reader in a session of its own is shown beside it.
//
// The bench runs as a user without real-time rights runs it (this process
// gives them up first): its port readers at normal priority. Where each
// stamp was late (the restart's, the fix's) and how the bench's threads are
// scheduled are printed with the figures.
//
// Four conditions, one session each: an idle machine; the windows' thread
// held 500 ms in one blocking sleep as each fix is written; the cores
// oversubscribed twice by spinning processes in the bench's own session;
// three times, a third of the spinners in another session.
// Goals, in each condition: the TTFF errors' 95th percentile and worst each
// within 1 ms of the plain reader's lateness; and every TTFF within 5 ms of
// the receiver's write where the reader saw its lines within 5 ms (those
// written within 50 ms of the TTFF's start-up text and of its fix).
#include "bench/devices/comm_window.h"
#include "bench/session/benchtop.h"
#include "bench/session/config.h"
#include "bench/session/device_windows.h"
#include "perf/perf_process.h"
#include "platform/core/diagnostics.h"
#include "platform/ui/prompts.h"
#include "tests/support/emulated_receiver.h"
#include "tests/support/qt_app.h"
#include "tests/support/threaded_receiver.h"
#include "tests/support/two_receivers.h"

#include <QAction>
#include <QTimer>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <pty.h>
#include <string>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kReceivers = 4;
constexpr int kFirstPort = 1;
constexpr int kTrials = 12;  // per condition, each with every receiver
constexpr int kHoldMs = 500;
constexpr int kTickUs = 5000;        // the plain reader's lines, about this far apart
constexpr int64_t kNearUs = 50'000;  // reader lines that tell about a moment

using test::SteadyUs;

// Processes that do nothing but spin, until destroyed; `own_session`: in a
// session of their own, as another user's work is.
class Spinners {
public:
    Spinners(int n, bool own_session) {
        for (int i = 0; i < n; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() == 1) ::_exit(0);
                if (own_session) ::setsid();
                volatile unsigned long x = 0;
                for (;;) x = x + 1;
            }
            if (pid > 0) pids_.push_back(pid);
        }
    }
    ~Spinners() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }
    Spinners(const Spinners&) = delete;
    Spinners& operator=(const Spinners&) = delete;

private:
    std::vector<pid_t> pids_;
};

// A plain reader: a process writes a line every few milliseconds to a
// pseudo-terminal, each line carrying the steady-clock moment its write
// began; another process at normal priority waits in read() on the
// terminal's other end and tells this one when each line came. The reader
// is in the bench's session, as a program started beside the bench is,
// or in a session of its own.
class PlainReader {
public:
    struct Sample {
        int64_t written_us;
        int64_t late_us;
    };

    explicit PlainReader(bool own_session) {
        char name[256] = {};
        termios raw{};
        cfmakeraw(&raw);
        int master = -1, slave = -1;
        if (::openpty(&master, &slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
        ::tcsetattr(slave, TCSANOW, &raw);
        int p[2];
        if (::pipe(p) != 0) throw std::runtime_error("pipe failed");
        writer_ = ::fork();
        if (writer_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::setsid();
            // A line as long as a GGA sentence; the gaps vary a little so
            // they fall on every phase of the scheduler's ticks.
            uint32_t x = 2463534242u;
            for (;;) {
                x ^= x << 13;
                x ^= x >> 17;
                x ^= x << 5;
                ::usleep(static_cast<useconds_t>(kTickUs - 1000 + static_cast<int>(x % 2000)));
                char line[96];
                const int n = std::snprintf(line, sizeof line, "$PQNVTK,%lld,%060d\r\n",
                                            static_cast<long long>(SteadyUs()), 0);
                if (::write(master, line, static_cast<size_t>(n)) < 0 && errno != EINTR && errno != EAGAIN) ::_exit(0);
            }
        }
        reader_ = ::fork();
        if (reader_ == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (own_session) ::setsid();
            std::string line;
            char buf[4096];
            for (;;) {
                const ssize_t n = ::read(slave, buf, sizeof buf);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) ::_exit(0);
                const int64_t now = SteadyUs();
                for (ssize_t i = 0; i < n; ++i) {
                    line.push_back(buf[i]);
                    if (buf[i] != '\n') continue;
                    long long written = 0;
                    if (std::sscanf(line.c_str(), "$PQNVTK,%lld,", &written) == 1) {
                        const Sample got{written, now - written};
                        if (::write(p[1], &got, sizeof got) < 0) ::_exit(0);
                    }
                    line.clear();
                }
            }
        }
        ::close(master);
        ::close(slave);
        ::close(p[1]);
        from_reader_ = p[0];
        collector_ = std::thread([this] {
            Sample got;
            while (::read(from_reader_, &got, sizeof got) == sizeof got) {
                std::lock_guard lock(mutex_);
                samples_.push_back(got);
            }
        });
    }
    ~PlainReader() {
        for (pid_t pid : {writer_, reader_}) ::kill(pid, SIGKILL);
        for (pid_t pid : {writer_, reader_}) ::waitpid(pid, nullptr, 0);
        collector_.join();
        ::close(from_reader_);
    }
    PlainReader(const PlainReader&) = delete;
    PlainReader& operator=(const PlainReader&) = delete;

    std::vector<Sample> Between(int64_t from_us, int64_t to_us) const {
        std::lock_guard lock(mutex_);
        std::vector<Sample> out;
        for (const Sample& s : samples_)
            if (s.written_us >= from_us && s.written_us <= to_us) out.push_back(s);
        return out;
    }

private:
    pid_t writer_ = -1;
    pid_t reader_ = -1;
    int from_reader_ = -1;
    std::thread collector_;
    mutable std::mutex mutex_;
    std::vector<Sample> samples_;
};

// One TTFF as the bench measured it and as its receiver wrote it.
struct Trial {
    int receiver = 0;
    int64_t restart_us = 0;  // the bench's stamp of the start-up text
    double ttff = 0;         // the bench's TTFF, seconds
    double end_elapsed = 0;
    test::ReceiverProcess::Written written;
    double ErrorMs() const { return (ttff - static_cast<double>(written.fix_us - written.startup_us) / 1e6) * 1000.0; }
    double RestartLateMs() const { return static_cast<double>(restart_us - written.startup_us) / 1000.0; }
    double FixLateMs() const {
        return (static_cast<double>(restart_us) + end_elapsed * 1e6 - static_cast<double>(written.fix_us)) / 1000.0;
    }
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t k = static_cast<size_t>(std::ceil(p * static_cast<double>(v.size()))) - 1;
    return v[std::min(k, v.size() - 1)];
}
double Worst(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

struct Outcome {
    bool ran = false;
    bool margins_met = false;
    bool within_5_met = false;
};

class Bench {
public:
    explicit Bench(const std::string& home) {
        for (int k = 0; k < kReceivers; ++k) {
            // Delays that differ from trial to trial and receiver to receiver.
            std::vector<int> delays;
            for (int t = 0; t < 64; ++t) delays.push_back(250 + (t * 173 + k * 311) % 900);
            receivers_.push_back(std::make_unique<test::ReceiverProcess>(
                test::ThreadedReceiver::Plan{.gga_interval_ms = 100}, std::move(delays)));
            receivers_.back()->RegisterPort(kFirstPort + k);
        }
        bench::SystemConfig c = test::ReceiversConfig(kFirstPort, kReceivers);
        for (int s = 0; s < kReceivers; ++s) {
            c.Devices[s].ColdC = "$PQNVCOLD";
            c.Devices[s].NmeaB = 115200;
        }
        test::SetFirstTest(c, test::ColdTestLine(kTrials, 1, 1));
        ok_ = bench::SaveSystemConfig(home + "/Config.dat", c).ok;
        top_ = std::make_unique<bench::Benchtop>(factory_, nullptr, bench::BenchtopOptions{});
        top_->show();
        QMetaObject::invokeMethod(top_->ConfigDialog().findChild<QObject*>("Save_Command"), "click");
        ok_ = ok_ && test::WaitFor([&] { return top_->NmeaWindow(kReceivers - 1) != nullptr; }, 5000);
        for (int k = 0; ok_ && k < kReceivers; ++k) {
            windows_.push_back(dynamic_cast<bench::CommWindow*>(top_->NmeaWindow(k)));
            ok_ = windows_.back() != nullptr && windows_.back()->Port().PortOpen();
        }
        ok_ = ok_ && test::WaitFor(
                         [&] {
                             return std::all_of(windows_.begin(), windows_.end(),
                                                [](bench::CommWindow* w) { return w->State().GGACount >= 3; });
                         },
                         5000);
        // Each trial's result as the window holds it once it completed.
        poll_.setInterval(5);
        QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    }
    ~Bench() {
        top_.reset();
        receivers_.clear();
    }
    bool Ready() const { return ok_; }
    std::vector<std::unique_ptr<test::ReceiverProcess>>& Receivers() { return receivers_; }

    // One session of kTrials; the trials it measured (empty when it did not end).
    std::vector<Trial> Session(const char* condition) {
        got_.clear();
        // The trials of an earlier session stay completed until the first
        // restart of this one.
        last_restart_.clear();
        for (bench::CommWindow* w : windows_) last_restart_.push_back(w->State().RestartStamp.Us);
        poll_.start();
        top_->Entry("exectest")->trigger();
        const bool ended = test::WaitFor(
            [&] { return !top_->SessionRunning() && top_->StatusText(1).find("Test Session") != std::string::npos; },
            kTrials * 20000);
        poll_.stop();
        if (!ended || top_->StatusText(1) != "Test Session Completed") {
            std::printf("%s: the session did not complete: %s / %s\n", condition, top_->StatusText(1).c_str(),
                        top_->StatusText(2).c_str());
            return {};
        }
        // The receivers' own account of each restart the bench timed.
        std::vector<Trial> out;
        for (Trial t : got_) {
            const auto history = receivers_[static_cast<size_t>(t.receiver)]->History();
            for (auto it = history.rbegin(); it != history.rend(); ++it) {
                if (it->startup_us <= t.restart_us && it->fix_us > 0) {
                    t.written = *it;
                    break;
                }
            }
            if (t.written.startup_us < 0) {
                std::printf("%s: %s has no written restart before the one timed\n", condition,
                            windows_[static_cast<size_t>(t.receiver)]->State().DeviceName.c_str());
                continue;
            }
            out.push_back(t);
        }
        return out;
    }

    // The scheduling of every thread of the bench's process, as chrt -p
    // and the scheduler's own account show it.
    static std::string Threads() {
        std::map<std::string, int> kinds;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream comm(entry.path() / "comm");
            std::string name;
            std::getline(comm, name);
            std::ifstream sched(entry.path() / "sched");
            std::string line, policy = "?", prio = "?", slice = "?";
            while (std::getline(sched, line)) {
                auto value = [&] { return line.substr(line.find(':') + 1); };
                if (line.rfind("policy", 0) == 0) policy = value();
                if (line.rfind("prio ", 0) == 0) prio = value();
                if (line.rfind("se.slice", 0) == 0) slice = value();
            }
            auto trim = [](std::string s) {
                s.erase(0, s.find_first_not_of(' '));
                return s;
            };
            const int p = std::atoi(trim(policy).c_str());
            const char* policies[] = {"SCHED_OTHER", "SCHED_FIFO", "SCHED_RR", "SCHED_BATCH", "?", "SCHED_IDLE"};
            char text[160];
            std::snprintf(text, sizeof text, "%s: %s prio %s slice %.3f ms", name.c_str(),
                          p >= 0 && p <= 5 ? policies[p] : "?", trim(prio).c_str(),
                          std::atof(trim(slice).c_str()) / 1e6);
            ++kinds[text];
        }
        std::string out;
        for (const auto& [text, n] : kinds) out += "  " + std::to_string(n) + " x " + text + "\n";
        return out;
    }

private:
    void Poll() {
        for (int k = 0; k < kReceivers; ++k) {
            bench::CommWindow* w = windows_[static_cast<size_t>(k)];
            const bench::DeviceState& d = w->State();
            if (!w->IsTestCompleted() || d.RestartStamp.Us == last_restart_[static_cast<size_t>(k)]) continue;
            last_restart_[static_cast<size_t>(k)] = d.RestartStamp.Us;
            got_.push_back({k, d.RestartStamp.Us, w->GetTTFF(), d.EndElapsed, {}});
        }
    }

    bench::CommWindowFactory factory_;
    std::vector<std::unique_ptr<test::ReceiverProcess>> receivers_;
    std::unique_ptr<bench::Benchtop> top_;
    std::vector<bench::CommWindow*> windows_;
    QTimer poll_;
    std::vector<Trial> got_;
    std::vector<int64_t> last_restart_;
    bool ok_ = false;
};

Outcome Judge(const char* condition, const std::vector<Trial>& trials, const PlainReader& reader,
              const PlainReader& apart, int64_t from_us, int64_t to_us) {
    Outcome o;
    const std::vector<PlainReader::Sample> samples = reader.Between(from_us, to_us);
    if (trials.size() != static_cast<size_t>(kTrials * kReceivers) || samples.empty()) {
        std::printf("%s: %zu of %d TTFFs, %zu reader lines: not measured\n", condition, trials.size(),
                    kTrials * kReceivers, samples.size());
        return o;
    }
    o.ran = true;
    std::vector<double> errors, restart_late, fix_late, reader_late;
    for (const Trial& t : trials) {
        errors.push_back(std::fabs(t.ErrorMs()));
        restart_late.push_back(t.RestartLateMs());
        fix_late.push_back(t.FixLateMs());
    }
    for (const PlainReader::Sample& s : samples) reader_late.push_back(static_cast<double>(s.late_us) / 1000.0);
    // Trials whose four receivers all came out short together.
    std::map<int64_t, int> short_together;
    for (const Trial& t : trials)
        if (t.ErrorMs() < -5.0) ++short_together[t.written.startup_us / 2'000'000];
    int together = 0;
    for (const auto& [slot, n] : short_together) together += n >= kReceivers;

    // The TTFFs the reader says the machine allowed within 5 ms.
    auto near_ok = [&](int64_t at) {
        for (const PlainReader::Sample& s : samples)
            if (std::llabs(s.written_us - at) <= kNearUs && s.late_us > 5000) return false;
        return true;
    };
    int judged = 0, within = 0;
    for (const Trial& t : trials) {
        if (!near_ok(t.written.startup_us) || !near_ok(t.written.fix_us)) continue;
        ++judged;
        within += std::fabs(t.ErrorMs()) <= 5.0;
    }

    const double e95 = Percentile(errors, 0.95), ew = Worst(errors);
    const double r95 = Percentile(reader_late, 0.95), rw = Worst(reader_late);
    std::printf("%s: %zu TTFFs, error 95th percentile %.3f ms, worst %.3f ms; restart stamps late by up to %.3f ms "
                "(95th %.3f), fix stamps by up to %.3f ms (95th %.3f); %d trial(s) with all %d receivers short by "
                "over 5 ms together\n",
                condition, trials.size(), e95, ew, Worst(restart_late), Percentile(restart_late, 0.95),
                Worst(fix_late), Percentile(fix_late, 0.95), together, kReceivers);
    std::printf("%s: plain reader in the bench's session, %zu lines: late by 95th percentile %.3f ms, worst %.3f ms\n",
                condition, samples.size(), r95, rw);
    std::vector<double> apart_late;
    for (const PlainReader::Sample& s : apart.Between(from_us, to_us))
        apart_late.push_back(static_cast<double>(s.late_us) / 1000.0);
    std::printf("%s: plain reader in a session of its own, %zu lines: late by 95th percentile %.3f ms, worst %.3f ms\n",
                condition, apart_late.size(), Percentile(apart_late, 0.95), Worst(apart_late));
    o.margins_met = e95 <= r95 + 1.0 && ew <= rw + 1.0;
    o.within_5_met = within == judged;
    std::printf("%s: TTFF error 95th percentile %.3f and worst %.3f ms against the reader's %.3f and %.3f ms "
                "(goal: each within 1 ms of the reader's): %s\n",
                condition, e95, ew, r95, rw, perf::Verdict(o.margins_met));
    std::printf("%s: %d of %d TTFFs within 5 ms where the reader saw its lines within 5 ms (goal: all): %s\n",
                condition, within, judged, perf::Verdict(o.within_5_met));
    return o;
}

}  // namespace

int main() {
    perf::DeclareGoals(8);
    const bool dropped = test::GiveUpRealTimeRights();
    test::TempHome home;
    test::EnsureApp();
    platform::Prompts::Instance().SetUnattended(true);
    // The bench's own notes (a pseudo-terminal has no RTS line) are not
    // figures: this output holds figures and verdicts only.
    platform::SetDiagnosticSink([](const std::string&) {});
    PlainReader reader(false);
    PlainReader apart(true);
    Bench bench(home.Path());
    if (!bench.Ready()) {
        std::printf("the bench did not open its four device windows on the receivers\n");
        return 1;
    }
    std::printf("real-time rights %s; threads of the bench's process:\n%s",
                dropped ? "given up (as a user without them)" : "could not be given up", Bench::Threads().c_str());

    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    struct Condition {
        const char* name;
        int in_session, other_session;
        bool hold;
    };
    const Condition conditions[] = {
        {"idle", 0, 0, false},
        {"windows' thread held 500 ms at each fix", 0, 0, true},
        {"2x oversubscribed in the bench's session", 2 * cores, 0, false},
        {"3x, a third from another session", 2 * cores, cores, false},
    };
    int ran = 0;
    for (const Condition& c : conditions) {
        if (c.hold)
            for (auto& r : bench.Receivers()) r->SetBeforeFix([] { test::HoldGuiThread(kHoldMs); });
        std::vector<Trial> trials;
        int64_t from = 0, to = 0;
        {
            Spinners mine(c.in_session, false);
            Spinners theirs(c.other_session, true);
            test::Pump(500);
            from = SteadyUs();
            trials = bench.Session(c.name);
            to = SteadyUs();
        }
        for (auto& r : bench.Receivers()) r->SetBeforeFix({});
        const Outcome o = Judge(c.name, trials, reader, apart, from, to);
        ran += o.ran;
        if (!o.ran) {
            std::printf("%s: TTFF errors against the reader's lateness (goal: each within 1 ms of the reader's): "
                        "%s\n%s: TTFFs within 5 ms where the reader saw its lines within 5 ms (goal: all): %s\n",
                        c.name, perf::Verdict(false), c.name, perf::Verdict(false));
        }
    }
    return ran > 0 ? 0 : 1;
}
