#include "tests/support/threaded_receiver.h"

#include "platform/qt/program_folder.h"
#include "tests/support/emulated_receiver.h"
#include "tests/support/qt_app.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <deque>
#include <fcntl.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <csignal>
#include <stdexcept>
#include <termios.h>
#include <unistd.h>

namespace test {

namespace {
class GuiWorkPump;
GuiWorkPump& GuiPump();
std::string OpenRawPty(int& master, int& slave);
void AddComPort(int number, const std::string& path);
}  // namespace

ThreadedReceiver::ThreadedReceiver(Plan plan) : plan_(std::move(plan)), fix_delay_ms_(plan_.fix_delay_ms) {
    EnsureApp();
    GuiPump();
    path_ = OpenRawPty(master_, slave_);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe failed");
    thread_ = std::thread([this] { Run(); });
}

ThreadedReceiver::~ThreadedReceiver() {
    stop_ = true;
    const char b = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_[1], &b, 1);
    thread_.join();
    for (int fd : {master_, slave_, wake_[0], wake_[1]})
        if (fd >= 0) ::close(fd);
}

void ThreadedReceiver::RegisterPort(int number) { AddComPort(number, path_); }

void ThreadedReceiver::SetBeforeStartup(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    before_startup_ = std::move(hook);
}

void ThreadedReceiver::SetBeforeFix(std::function<void()> hook) {
    std::lock_guard lock(mutex_);
    before_fix_ = std::move(hook);
}

std::vector<double> ThreadedReceiver::WrittenTtffs() const {
    std::lock_guard lock(mutex_);
    return ttffs_;
}

double ThreadedReceiver::WrittenTtff() const {
    const int64_t start = startup_us_, fix = fix_us_;
    if (start < 0 || fix < start) return -1;
    return static_cast<double>(fix - start) / 1e6;
}

namespace {

// A receiver's UART sends whether or not anyone listens: what the terminal
// cannot take now is dropped rather than waited for.
void Send(int master, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        done += static_cast<size_t>(n);
    }
}

std::string Gga(bool fix) {
    using namespace std::chrono;
    const auto ms = duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
    const long long day_ms = ms % 86'400'000;
    char time[16];
    std::snprintf(time, sizeof time, "%02lld%02lld%02lld.%02lld", day_ms / 3'600'000, day_ms / 60'000 % 60,
                  day_ms / 1000 % 60, day_ms % 1000 / 10);
    const std::string t(time);
    if (fix) return Sentence("$GPGGA," + t + ",4807.038,N,01131.000,E,1,08,0.9,545.4,M,46.9,M,,");
    return Sentence("$GPGGA," + t + ",,,,,0,00,99.9,,M,,M,,");
}

// What the receiver's loop asks of whoever runs it, on the loop's thread.
struct LoopOwner {
    std::function<bool()> control;  // the control descriptor is readable: false ends the loop
    std::function<int()> fix_delay_ms;  // of the restart being answered
    std::function<void()> before_startup, before_fix;
    std::function<void(int64_t us)> startup_written;
    std::function<void(int64_t startup_us, int64_t fix_us)> fix_written;
};

// Streams GGA sentences, answers the restart command with the start-up
// text and writes the fix its delay later, until told to stop.
void RunReceiver(const ThreadedReceiver::Plan& plan, int master, int control_fd, const LoopOwner& owner) {
    const int64_t period_us = static_cast<int64_t>(plan.gga_interval_ms) * 1000;
    int64_t next_gga = SteadyUs() + period_us;
    int64_t fix_at = -1;
    int64_t startup_us = -1;
    bool has_fix = true;
    std::string line;
    for (;;) {
        const int64_t now = SteadyUs();
        int64_t until = next_gga;
        if (fix_at >= 0) until = std::min(until, fix_at);
        const int timeout_ms = static_cast<int>(std::max<int64_t>(0, (until - now + 999) / 1000));
        pollfd fds[2] = {{control_fd, POLLIN, 0}, {master, POLLIN, 0}};
        if (::poll(fds, 2, timeout_ms) < 0 && errno != EINTR) return;
        if (fds[0].revents != 0 && !owner.control()) return;
        if (fds[1].revents & POLLIN) {
            char buf[4096];
            const ssize_t n = ::read(master, buf, sizeof buf);
            for (ssize_t i = 0; i < n; ++i) {
                line.push_back(buf[i]);
                if (buf[i] != '\n') continue;
                if (line.find(plan.command) != std::string::npos) {
                    if (owner.before_startup) owner.before_startup();
                    has_fix = false;
                    // Timed as the write begins: the bench's reader, woken
                    // by it, may take this thread's processor as it returns.
                    startup_us = SteadyUs();
                    Send(master, Sentence(plan.startup));
                    owner.startup_written(startup_us);
                    fix_at = startup_us + static_cast<int64_t>(owner.fix_delay_ms()) * 1000;
                }
                line.clear();
            }
        } else if (fds[1].revents & (POLLHUP | POLLERR)) {
            // No one has the terminal open but this receiver: wait a little.
            ::poll(nullptr, 0, 5);
        }
        const int64_t t = SteadyUs();
        if (fix_at >= 0 && t >= fix_at) {
            fix_at = -1;
            if (owner.before_fix) owner.before_fix();
            has_fix = true;
            const std::string fix = Gga(true);
            const int64_t fix_us = SteadyUs();
            Send(master, fix);
            owner.fix_written(startup_us, fix_us);
        }
        if (t >= next_gga) {
            Send(master, Gga(has_fix));
            next_gga = std::max(next_gga + period_us, t + 1);
        }
    }
}

// A pseudo-terminal in raw mode, its master not blocking; both ends closed
// on exec.
std::string OpenRawPty(int& master, int& slave) {
    char name[256] = {};
    struct termios raw {};
    cfmakeraw(&raw);
    if (::openpty(&master, &slave, name, &raw, nullptr) != 0) throw std::runtime_error("openpty failed");
    // The slave stays open here too, so the terminal lives while the bench
    // closes and reopens its port.
    ::tcsetattr(slave, TCSANOW, &raw);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    ::fcntl(master, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    return name;
}

void AddComPort(int number, const std::string& path) {
    std::ofstream out(platform::ProgramFile("ComPorts.txt"), std::ios::app);
    out << number << ' ' << path << '\n';
}

}  // namespace

void ThreadedReceiver::Run() {
    LoopOwner owner;
    owner.control = [this] {
        char drain[64];
        while (::read(wake_[0], drain, sizeof drain) > 0) {
        }
        return !stop_;
    };
    owner.fix_delay_ms = [this] { return fix_delay_ms_.load(); };
    auto hook = [this](const std::function<void()> ThreadedReceiver::*which) {
        std::function<void()> h;
        {
            std::lock_guard lock(mutex_);
            h = this->*which;
        }
        if (h) h();
    };
    owner.before_startup = [&] { hook(&ThreadedReceiver::before_startup_); };
    owner.before_fix = [&] { hook(&ThreadedReceiver::before_fix_); };
    owner.startup_written = [this](int64_t us) {
        fix_us_ = -1;
        startup_us_ = us;
        ++restarts_;
    };
    owner.fix_written = [this](int64_t startup_us, int64_t fix_us) {
        fix_us_ = fix_us;
        std::lock_guard lock(mutex_);
        ttffs_.push_back(static_cast<double>(fix_us - startup_us) / 1e6);
    };
    RunReceiver(plan_, master_, wake_[0], owner);
}

ReceiverProcess::ReceiverProcess(ThreadedReceiver::Plan plan, std::vector<int> fix_delays_ms) {
    // A hook may hold the GUI thread: its pump is made here, on that thread.
    EnsureApp();
    GuiPump();
    if (fix_delays_ms.empty()) fix_delays_ms = {plan.fix_delay_ms};
    path_ = OpenRawPty(master_, slave_);
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) throw std::runtime_error("socketpair failed");
    const pid_t pid = ::fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        // Gone with the program that made it, however that ends; a session
        // of its own, as a receiver is no part of the bench's program.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        ::setsid();
        // Only the terminal's master and the socket stay open.
        const int m = ::fcntl(master_, F_DUPFD, 1000);
        const int c = ::fcntl(sv[1], F_DUPFD, m + 1);
        ::close_range(3, static_cast<unsigned>(m - 1), 0);
        if (c > m + 1) ::close_range(static_cast<unsigned>(m + 1), static_cast<unsigned>(c - 1), 0);
        ::close_range(static_cast<unsigned>(c + 1), ~0U, 0);
        bool hold = false;
        size_t restarts = 0;
        auto tell = [c](const std::string& what) { Send(c, what); };
        auto read_line = [c]() -> std::string {
            std::string got;
            char ch = 0;
            while (::read(c, &ch, 1) == 1) {
                if (ch == '\n') return got;
                got.push_back(ch);
            }
            return "EOF";
        };
        LoopOwner owner;
        owner.control = [&] {
            const std::string what = read_line();
            if (what == "H1") hold = true;
            if (what == "H0") hold = false;
            return what != "EOF";
        };
        owner.fix_delay_ms = [&] { return fix_delays_ms[restarts++ % fix_delays_ms.size()]; };
        owner.before_fix = [&] {
            if (!hold) return;
            tell("H\n");
            while (hold) {
                const std::string what = read_line();
                if (what == "G" || what == "EOF") break;
                if (what == "H0") hold = false;
            }
        };
        owner.startup_written = [&](int64_t us) { tell("S " + std::to_string(us) + "\n"); };
        owner.fix_written = [&](int64_t, int64_t us) { tell("F " + std::to_string(us) + "\n"); };
        RunReceiver(plan, m, c, owner);
        ::_exit(0);
    }
    pid_ = pid;
    ::close(sv[1]);
    ::close(master_);
    master_ = -1;
    control_ = sv[0];
    service_ = std::thread([this] { Serve(); });
}

ReceiverProcess::~ReceiverProcess() {
    ::shutdown(control_, SHUT_RDWR);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    service_.join();
    ::close(control_);
    ::close(slave_);
}

void ReceiverProcess::RegisterPort(int number) { AddComPort(number, path_); }

void ReceiverProcess::SetBeforeFix(std::function<void()> hook) {
    const bool on = static_cast<bool>(hook);
    {
        std::lock_guard lock(mutex_);
        before_fix_ = std::move(hook);
    }
    Send(control_, on ? "H1\n" : "H0\n");
}

std::vector<ReceiverProcess::Written> ReceiverProcess::History() const {
    std::lock_guard lock(mutex_);
    return history_;
}

void ReceiverProcess::Serve() {
    std::string pending;
    char buf[256];
    for (;;) {
        const ssize_t n = ::read(control_, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        pending.append(buf, static_cast<size_t>(n));
        for (size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
            const std::string what = pending.substr(0, lf);
            pending.erase(0, lf + 1);
            if (what == "H") {
                std::function<void()> hook;
                {
                    std::lock_guard lock(mutex_);
                    hook = before_fix_;
                }
                if (hook) hook();
                Send(control_, "G\n");
                continue;
            }
            if (what.size() < 3) continue;
            const int64_t us = std::stoll(what.substr(2));
            std::lock_guard lock(mutex_);
            if (what[0] == 'S') history_.push_back({us, -1});
            if (what[0] == 'F' && !history_.empty()) history_.back().fix_us = us;
        }
    }
}

namespace {

// Work for the GUI thread waits here under a mutex and is announced on an
// event descriptor the GUI thread watches: a hand-over through Qt's event
// queue is ordered in code the thread sanitizer does not see.
class GuiWorkPump {
public:
    GuiWorkPump() : fd_(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (fd_ < 0) throw std::runtime_error("eventfd failed");
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, QCoreApplication::instance());
        QObject::connect(notifier_, &QSocketNotifier::activated, notifier_, [this] { RunAll(); });
    }

    void Post(std::function<void()> work) {
        {
            std::lock_guard lock(mutex_);
            work_.push_back(std::move(work));
        }
        const uint64_t one = 1;
        (void)!::write(fd_, &one, sizeof one);
    }

private:
    void RunAll() {
        uint64_t count = 0;
        (void)!::read(fd_, &count, sizeof count);
        for (;;) {
            std::function<void()> next;
            {
                std::lock_guard lock(mutex_);
                if (work_.empty()) return;
                next = std::move(work_.front());
                work_.pop_front();
            }
            next();
        }
    }

    int fd_;
    QSocketNotifier* notifier_ = nullptr;
    std::mutex mutex_;
    std::deque<std::function<void()>> work_;
};

// Made on the GUI thread, by the first receiver's constructor.
GuiWorkPump& GuiPump() {
    static GuiWorkPump* pump = new GuiWorkPump;  // lives as long as the application
    return *pump;
}

}  // namespace

bool RunOnGuiThreadAndWaitForItToBegin(std::function<void()> work, int timeout_ms) {
    auto begun = std::make_shared<std::atomic<bool>>(false);
    GuiPump().Post([begun, work = std::move(work)] {
        begun->store(true);
        work();
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (!begun->load()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

bool HoldGuiThread(int ms) {
    return RunOnGuiThreadAndWaitForItToBegin([ms] { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); });
}

}  // namespace test
