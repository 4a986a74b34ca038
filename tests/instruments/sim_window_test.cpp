// The simulator window offscreen, driven through its controls as an operator
// would, against the fake simulator on 127.0.0.1, and under a peer that
// writes its replies a byte at a time.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

#include "bench/instruments/sim_mng.h"
#include "bench/instruments/sim_window.h"
#include "platform/comm/port_inbox.h"
#include "platform/qt/bench_timer.h"
#include "tests/support/fake_session_env.h"
#include "tests/support/fake_sim_server.h"
#include "tests/support/qt_app.h"
#include "tests/support/tcp_peer.h"

namespace {

using namespace bench::sim;

template <class T>
T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    EXPECT_NE(c, nullptr) << name;
    return c;
}

TEST(SimWindow, TheOperatorConnectsSetsPowerAndRunsAutoSetup) {
    test::EnsureApp();
    test::FakeSimServer server(1);
    server.SetStatus(4);  // running
    fakes::FakeStatusBar status;
    std::vector<std::string> warnings;
    SimServices s;
    s.clock = &platform::SystemClock::Instance();
    s.mainStatus = &status;
    s.warnUser = [&](const std::string& t, const std::string&) { warnings.push_back(t); };
    SimMng sim(std::make_unique<TcpSimTransport>(), std::make_unique<platform::QtTimer>(),
               std::make_unique<platform::QtTimer>(), std::make_unique<platform::QtTimer>(), std::move(s));
    // What the configuration dialog hands over before the window exists.
    sim.SetSimType("GSS7700");
    sim.SetSimName("Lab GSS7700");
    sim.SetSimHostName("127.0.0.1");
    sim.SetSimHostPort(server.Port());

    SimWindow w(sim);
    w.show();
    EXPECT_EQ(Child<QGroupBox>(w, "Frame1")->title(), "Lab GSS7700");
    EXPECT_EQ(Child<QComboBox>(w, "Combo1")->currentText(), "127.0.0.1");
    EXPECT_EQ(Child<QLineEdit>(w, "Text1")->text(), QString::number(server.Port()));
    for (const char* name : {"Start_Command", "Stop_Command", "Status_Command", "Rewind_Command",
                             "SetPower_Command", "AutoSetUp_Command", "Command1", "Connect_Command"})
        Child<QPushButton>(w, name);

    // A command before connecting: the operator is warned, nothing goes out.
    Child<QPushButton>(w, "Status_Command")->click();
    EXPECT_EQ(warnings, std::vector<std::string>{"Winsock connection is closed!"});

    Child<QPushButton>(w, "Connect_Command")->click();
    ASSERT_TRUE(test::WaitFor([&] { return Child<QLabel>(w, "StatusBar1_1")->text() == "Connected to 127.0.0.1"; }, 3000))
        << Child<QLabel>(w, "StatusBar1_1")->text().toStdString();

    Child<QLineEdit>(w, "Text7")->setText("-133.5");
    Child<QPushButton>(w, "SetPower_Command")->click();
    ASSERT_TRUE(test::WaitFor([&] { return Child<QLabel>(w, "StatusBar1_2")->text() == "Running"; }, 3000))
        << Child<QLabel>(w, "StatusBar1_2")->text().toStdString();
    EXPECT_EQ(server.CommandTexts(), std::vector<std::string>{"-,POW_LEV,v1_a1,-133.5,GPS,1,0,1,1,1,1"});

    // Auto Setup: a full restart whose set-up switches satellite 20 off,
    // holds everything at 10, then the box's level and channel 2 at 10.
    Child<QLineEdit>(w, "Text10")->setText("-130");
    Child<QPushButton>(w, "AutoSetUp_Command")->click();
    EXPECT_EQ(sim.Control().OtherPower, -130);
    EXPECT_EQ(sim.Control().SatOff, 20);
    EXPECT_EQ(sim.Control().SingleSatChannel, 2);
    EXPECT_EQ(sim.Control().SingleSatEn, -1);
    EXPECT_EQ(sim.SequenceState(), kStatusAsked);
    ASSERT_TRUE(test::WaitFor([&] { return server.CommandTexts().size() >= 3; }, 3000));
    EXPECT_EQ(server.CommandTexts()[1], "NULL");
    EXPECT_EQ(server.CommandTexts()[2], "-,EN") << "the running scenario is stopped first";
}

}  // namespace

namespace {

// A failed connection's "Error" goes when a new configuration comes.
TEST(SimWindow, ANewConfigurationClearsTheErrorOfAnEarlierAttempt) {
    test::EnsureApp();
    quint16 closed = 0;
    {
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
        closed = probe.serverPort();
    }
    fakes::FakeStatusBar status;
    SimServices s;
    s.clock = &platform::SystemClock::Instance();
    s.mainStatus = &status;
    s.warnUser = [](const std::string&, const std::string&) {};
    SimMng sim(std::make_unique<TcpSimTransport>(), std::make_unique<platform::QtTimer>(),
               std::make_unique<platform::QtTimer>(), std::make_unique<platform::QtTimer>(), std::move(s));
    sim.SetSimHostName("127.0.0.1");
    sim.SetSimHostPort(closed);
    SimWindow w(sim);
    w.show();
    Child<QPushButton>(w, "Connect_Command")->click();
    ASSERT_TRUE(test::WaitFor([&] { return Child<QLabel>(w, "StatusBar1_1")->text() == "Error"; }, 3000))
        << Child<QLabel>(w, "StatusBar1_1")->text().toStdString();
    // What the configuration dialog's OK hands over.
    sim.SetSimType("Spirent STR4500");
    sim.SetSimName("Spirent STR4500");
    sim.SetSimHostName("127.0.0.1");
    sim.SetSimHostPort(15650);
    // Shown at the window's next redraw, which a flood of changes may put off
    // for a moment.
    EXPECT_TRUE(test::WaitFor([&] { return Child<QLabel>(w, "StatusBar1_1")->text() != "Error"; }, 3000));
    EXPECT_EQ(Child<QLineEdit>(w, "Text1")->text(), "15650");
}

}  // namespace

namespace {

// The window over a real TCP peer that writes its replies a byte at a time,
// as a simulator on another machine may: the controller and the window as
// the bench makes them, the link's hand-overs counted on the way in.
struct PeerRig {
    test::TcpPeer peer;
    fakes::FakeStatusBar status;
    std::vector<std::string> log;
    TcpSimTransport* link = nullptr;
    std::unique_ptr<SimMng> sim;
    std::unique_ptr<SimWindow> window;
    int handovers = 0;

    PeerRig() {
        test::EnsureApp();
        SimServices s;
        s.clock = &platform::SystemClock::Instance();
        s.mainStatus = &status;
        s.log = [this](const std::string& t) { log.push_back(t); };
        s.warnUser = [](const std::string&, const std::string&) {};
        auto transport = std::make_unique<TcpSimTransport>();
        link = transport.get();
        sim = std::make_unique<SimMng>(std::move(transport), std::make_unique<platform::QtTimer>(),
                                       std::make_unique<platform::QtTimer>(), std::make_unique<platform::QtTimer>(),
                                       std::move(s));
        sim->SetSimType("GSS7700");
        sim->SetSimHostName("127.0.0.1");
        sim->SetSimHostPort(peer.Port());
        auto take = link->onData;
        link->onData = [this, take](const std::string& bytes) {
            ++handovers;
            take(bytes);
        };
        window = std::make_unique<SimWindow>(*sim);
        window->show();
    }
    QString Shown(const char* panel) {
        auto* label = window->findChild<QLabel*>(panel);
        return label ? label->text() : QString("(no %1)").arg(panel);
    }
    bool Connect() {
        window->findChild<QPushButton*>("Connect_Command")->click();
        return test::WaitFor([&] { return Shown("StatusBar1_1") == "Connected to 127.0.0.1"; }, 5000);
    }
    long Said(const std::string& part) const {
        return std::count_if(log.begin(), log.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }
};

// Thousands of replies, each a status and a numbered data element, a byte
// per write: every reply is taken once and in order, each data element with
// its own reply's status; the link hands them over in a few turns, not one
// a reply; and the window shows the last status.
TEST(SimWindow, RepliesWrittenAByteAtATimeAreEachTakenInOrderAndTheLastStatusIsShown) {
    PeerRig rig;
    ASSERT_NE(rig.peer.Port(), 0);
    ASSERT_TRUE(rig.Connect()) << rig.Shown("StatusBar1_1").toStdString();

    // The simulator's numbers 1, 2, 5 are the bench's 1, 2, 4.
    const int sent_status[] = {1, 2, 5};
    const int16_t shown_status[] = {1, 2, 4};
    std::vector<std::string> want, seen;
    std::string stream;
    for (int k = 0; k < 4000; ++k) {
        stream += "<status>" + std::to_string(sent_status[k % 3]) + "</status><data>reply " + std::to_string(k) + "</data>";
        want.push_back(std::to_string(shown_status[k % 3]) + " reply " + std::to_string(k));
    }
    stream += "<status>7</status>";  // "Ended"
    // Each data element as the controller takes it, with the status it holds
    // then; the window still redraws as it would.
    auto redraw = rig.sim->changed;
    std::string data;
    rig.sim->changed = [&] {
        const std::string& p3 = rig.sim->Panel(3);
        if (!p3.empty() && p3 != data) seen.push_back(std::to_string(rig.sim->LastSimStatus()) + " " + p3);
        data = p3;
        redraw();
    };
    const int handovers_before = rig.handovers;
    const auto start = std::chrono::steady_clock::now();
    rig.peer.Send(stream, 1);
    ASSERT_TRUE(test::WaitFor([&] { return rig.Shown("StatusBar1_2") == "Ended"; }, 120000))
        << seen.size() << " of " << want.size() << " replies; the window shows "
        << rig.Shown("StatusBar1_2").toStdString();
    const double elapsed_ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(rig.sim->LastSimStatus(), 6);
    EXPECT_EQ(seen.size(), want.size());
    for (size_t k = 0; k < std::min(seen.size(), want.size()); ++k) ASSERT_EQ(seen[k], want[k]) << "reply " << k;
    EXPECT_EQ(rig.Shown("StatusBar1_1").toStdString(), "Connected");
    EXPECT_EQ(rig.Shown("StatusBar1_3").toStdString(), "") << "no reply held an error";
    // Hand-overs at least a gap apart while bytes keep coming, a backlog in
    // shares, and the first bytes at once.
    const int handovers = rig.handovers - handovers_before;
    EXPECT_LE(handovers, static_cast<int>(elapsed_ms * 1000 / platform::PortReader::kBatchGapUs +
                                          stream.size() / platform::PortInbox::kShareBytes) +
                             2)
        << "in " << elapsed_ms << " ms";
    EXPECT_EQ(rig.Said("never closed"), 0);
    EXPECT_FALSE(rig.peer.Failed());
}

// An element that never closes, longer than the parser's cap, written a byte
// at a time, twice on one connection and once on the next: the reply after
// each still counts and shows, and the log says the drop once a connection.
TEST(SimWindow, AnElementThatNeverClosesWrittenAByteAtATimeIsSaidOnceAConnection) {
    PeerRig rig;
    ASSERT_NE(rig.peer.Port(), 0);
    ASSERT_TRUE(rig.Connect()) << rig.Shown("StatusBar1_1").toStdString();
    std::string runaway = "<data>";
    for (int k = 0; runaway.size() < ReplyParser::kMaxPending + 4000; ++k)
        runaway += "<msg><time>12:00:" + std::to_string(k % 60) + "</time></msg>";
    // Each followed by a status of its own, so the window is seen to change.
    const std::pair<const char*, const char*> rounds[] = {{"<status>2</status>", "Initialised"},
                                                          {"<status>5</status>", "Running"},
                                                          {"<status>7</status>", "Ended"}};
    for (int r = 0; r < 3; ++r) {
        if (r == 2) {
            // The peer closes; the operator connects again.
            rig.peer.CloseAfterSending();
            ASSERT_TRUE(test::WaitFor([&] { return rig.Shown("StatusBar1_1") == "Closed"; }, 10000))
                << rig.Shown("StatusBar1_1").toStdString();
            ASSERT_TRUE(rig.Connect()) << rig.Shown("StatusBar1_1").toStdString();
        }
        const std::string bytes = runaway + "</data>" + rounds[r].first;
        rig.peer.Send(bytes, 1);
        ASSERT_TRUE(test::WaitFor([&] { return rig.Shown("StatusBar1_2") == rounds[r].second; }, 120000))
            << "round " << r << ": the window shows " << rig.Shown("StatusBar1_2").toStdString();
        EXPECT_EQ(rig.Said("never closed, dropped"), r < 2 ? 1 : 2) << "round " << r;
    }
    ASSERT_FALSE(rig.log.empty());
    EXPECT_NE(rig.log.back().find("Simulator reply element never closed, dropped: \"<data><msg><time>12:00:0</time>"),
              std::string::npos)
        << rig.log.back();
    EXPECT_FALSE(rig.peer.Failed());
}

}  // namespace
