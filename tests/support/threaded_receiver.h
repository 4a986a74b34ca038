#pragma once
// A receiver on a pseudo-terminal that runs on a thread of its own, so it
// goes on sending, answering and timing what it writes whatever the bench's
// GUI thread is doing. It streams GGA sentences, answers the restart
// command with its start-up text and reports a fix a chosen delay later.
// The moments it wrote the start-up text and the first fix are kept on the
// steady clock (the clock the bench stamps its input with), so a test or a
// benchmark compares the bench's TTFF with what the receiver really did.
//
// Hooks run on the receiver's thread just before it writes the start-up
// text or the fix; a hook that holds the GUI thread there makes those bytes
// arrive while the bench's windows cannot read them.
//
// ReceiverProcess is the same receiver in a process of its own, as a real
// receiver is no thread of the bench's program: what loads the bench's
// process or session does not delay it, and its stamps are still the
// moments it wrote.
#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace test {

class ThreadedReceiver {
public:
    struct Plan {
        std::string command = "$PQNVCOLD";              // a received line containing this is the restart
        std::string startup = "$PQNVRST,COLD,EMU 1.0";  // sentence body sent when restarting
        int fix_delay_ms = 700;                         // from the start-up text to the first fix
        int gga_interval_ms = 100;                      // GGA output period
    };

    explicit ThreadedReceiver(Plan plan);
    ~ThreadedReceiver();
    ThreadedReceiver(const ThreadedReceiver&) = delete;
    ThreadedReceiver& operator=(const ThreadedReceiver&) = delete;

    const std::string& DevicePath() const { return path_; }
    // Adds "number path" to ComPorts.txt in the program folder.
    void RegisterPort(int number);

    // For the next restart.
    void SetFixDelay(int ms) { fix_delay_ms_ = ms; }
    // Run on the receiver's thread right before the start-up text and the
    // fix are written (empty: none).
    void SetBeforeStartup(std::function<void()> hook);
    void SetBeforeFix(std::function<void()> hook);

    int Restarts() const { return restarts_; }
    // Steady-clock microseconds of the last start-up text and of the first
    // fix after it, each taken as its write began (-1: not yet).
    int64_t StartupWrittenUs() const { return startup_us_; }
    int64_t FixWrittenUs() const { return fix_us_; }
    // Seconds from the last start-up text to its fix, as the receiver wrote
    // them (negative while the fix is still to come).
    double WrittenTtff() const;
    // The same for every restart so far that had its fix, in order.
    std::vector<double> WrittenTtffs() const;

private:
    void Run();

    Plan plan_;
    int master_ = -1;
    int slave_ = -1;
    int wake_[2] = {-1, -1};
    std::string path_;
    std::atomic<int> fix_delay_ms_;
    std::atomic<int> restarts_{0};
    std::atomic<int64_t> startup_us_{-1};
    std::atomic<int64_t> fix_us_{-1};
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;  // the hooks and the history
    std::vector<double> ttffs_;
    std::function<void()> before_startup_;
    std::function<void()> before_fix_;
    std::thread thread_;
};

// The receiver of a ThreadedReceiver in a child process, on a
// pseudo-terminal this process holds open. Restart k waits the k-th delay
// of `fix_delays_ms` (cycled) before its fix. What it wrote comes back to
// this process as it happens.
class ReceiverProcess {
public:
    ReceiverProcess(ThreadedReceiver::Plan plan, std::vector<int> fix_delays_ms);
    // Ends the child and waits for it.
    ~ReceiverProcess();
    ReceiverProcess(const ReceiverProcess&) = delete;
    ReceiverProcess& operator=(const ReceiverProcess&) = delete;

    const std::string& DevicePath() const { return path_; }
    void RegisterPort(int number);
    pid_t Pid() const { return pid_; }

    // Run in this process, on a thread of its own, before each fix the
    // receiver writes; the receiver writes it once the hook returned
    // (empty: it does not wait).
    void SetBeforeFix(std::function<void()> hook);

    // Steady-clock microseconds of each restart's start-up text and of its
    // first fix (-1: not yet), each taken as its write began, in order.
    struct Written {
        int64_t startup_us = -1;
        int64_t fix_us = -1;
    };
    std::vector<Written> History() const;

private:
    void Serve();
    int master_ = -1;
    int slave_ = -1;
    int control_ = -1;  // the socket to the child
    pid_t pid_ = -1;
    std::string path_;
    mutable std::mutex mutex_;
    std::vector<Written> history_;
    std::function<void()> before_fix_;
    std::thread service_;
};

// Runs `work` on the GUI thread (posted to its event loop) and returns once
// it has begun there, so that what the caller does next happens while the
// GUI thread is inside it; false when the GUI thread did not get to it
// within `timeout_ms`. Called from another thread.
bool RunOnGuiThreadAndWaitForItToBegin(std::function<void()> work, int timeout_ms = 5000);

// Holds the GUI thread for `ms` in one blocking sleep, starting before this
// returns (see RunOnGuiThreadAndWaitForItToBegin).
bool HoldGuiThread(int ms);

}  // namespace test
