// The reports built at the end of a session: a whole session on two
// scripted receivers with the automatic reports switched on from the menu,
// each receiver's folder ending with its report workbook built from the
// results file the session really wrote; and the session-end road on
// files as a session leaves them.
#include <QAction>
#include <QDir>

#include <filesystem>
#include <fstream>

#include "bench/devices/background_saves.h"
#include "bench/devices/comm_window.h"
#include "bench/devices/system_log.h"
#include "bench/reports/report_commands.h"
#include "bench/session/benchtop.h"
#include "bench/session/config.h"
#include "bench/session/device_windows.h"
#include "bench/session/test_line.h"
#include "tests/reports/report_bench.h"
#include "tests/session/dialogs_ui.h"
#include "tests/support/qt_app.h"
#include "tests/support/scripted_receiver.h"
#include "tests/support/two_receivers.h"

namespace {

namespace fs = std::filesystem;

// A two-trial COLD session on two scripted receivers with the automatic
// reports switched on from the menu; `session` is its folder once it ended.
class SessionReports : public ::testing::Test {
protected:
    void SetUp() override { dialogs_test::ResetPrompts(); }
    void TearDown() override {
        top.reset();
        dialogs_test::ResetPrompts();
    }
    void RunColdSession(int firstPort, const std::vector<test::ScriptedReceiver::Script>& scripts, int16_t maxTtff) {
        for (size_t s = 0; s < scripts.size(); ++s) {
            receivers.push_back(std::make_unique<test::ScriptedReceiver>(scripts[s]));
            receivers.back()->RegisterPort(firstPort + static_cast<int>(s));
        }
        bench::SystemConfig c = test::TwoReceiverConfig(firstPort);
        for (int s = 0; s < 2; ++s) c.Devices[s].ColdC = "$PQNVCOLD";
        test::SetFirstTest(c, test::ColdTestLine(2, 1, 1));
        ASSERT_TRUE(bench::SaveSystemConfig(home.File("Config.dat"), c).ok);

        top = std::make_unique<bench::Benchtop>(factory, nullptr, bench::BenchtopOptions{true});
        top->show();
        dialogs_test::Click(&top->ConfigDialog(), "Save_Command");
        ASSERT_NE(top->NmeaWindow(1), nullptr);
        top->SetMaxAcceptableTTFF(maxTtff);
        QAction* auto_reports = top->Entry("AutoRepGen");
        ASSERT_TRUE(auto_reports && auto_reports->isVisible());
        auto_reports->trigger();
        ASSERT_TRUE(top->State().Options.AutoRepGen);

        top->Entry("exectest")->trigger();
        ASSERT_TRUE(test::WaitFor([&] { return top->StatusText(1).rfind("Test Session Completed", 0) == 0; }, 60000))
            << top->StatusText(1) << " / " << top->StatusText(2);
        // The reports' files go to disk in the background.
        bench::WaitForWorkbookSaves();
        const QStringList sessions = QDir(QString::fromStdString(home.File("GPS_TEST")))
                                         .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        ASSERT_EQ(sessions.size(), 1);
        session = home.File("GPS_TEST/" + sessions[0].toStdString());
    }

    test::TempHome home;
    std::vector<std::unique_ptr<test::ScriptedReceiver>> receivers;
    bench::CommWindowFactory factory;
    std::unique_ptr<bench::Benchtop> top;
    std::string session;
};

TEST_F(SessionReports, AColdSessionEndsWithAReportWorkbookPerReceiver) {
    std::vector<test::ScriptedReceiver::Script> scripts(2);
    scripts[0].fix_delays_ms = {1100, 1600};
    scripts[1].fix_delays_ms = {1400, 900};
    ASSERT_NO_FATAL_FAILURE(RunColdSession(5, scripts, 20));
    for (int s = 0; s < 2; ++s) {
        const std::string name = "RCV" + std::to_string(s + 1);
        SCOPED_TRACE(name);
        const std::string report = session + "/" + name + "/" + name + ".xlsx";
        ASSERT_TRUE(fs::exists(report));
        EXPECT_FALSE(fs::exists(session + "/" + name + "/.~" + name + ".xlsx")) << "the unfinished copy is gone";
        workbook::Workbook* wb = top->Reports().Context().App().FindWindow(report);
        ASSERT_NE(wb, nullptr) << "kept open for a later report of the same receiver";
        workbook::Worksheet& ws = top->Reports().Context().Sheet(session + "/" + name + "/" + name, "COLD");
        EXPECT_EQ(ws.GetRange("U4").GetValue().Number(), 2);
        const auto& restarts = receivers[static_cast<size_t>(s)]->Restarts();
        ASSERT_EQ(restarts.size(), 2u);
        for (int k = 0; k < 2; ++k)
            EXPECT_NEAR(ws.ValueAt(k + 2, 1).Number(), restarts[static_cast<size_t>(k)].WrittenTtff(),
                        test::RealClockMargin());
        EXPECT_NE(wb->FindSheet("COLD Position Chart"), nullptr);
        if (wbtest::HaveOpenpyxl()) {
            wbtest::FileView f = wbtest::ReadBack(report, home.Path());
            ASSERT_GE(f.sheets.size(), 6u);
            EXPECT_EQ(f.sheets[0], "COLD");
            EXPECT_EQ(f.sheets[5], "COLD Position Chart");
        }
    }
}

// One receiver fixes only in its first trial, the other never: the second
// trial's time-out must not log the first trial's GGA, and the reports of
// both tell the truth about the trials without a fix.
TEST_F(SessionReports, TrialsThatEndWithoutAFixHaveNoPositionInTheFilesOrTheReports) {
    std::vector<test::ScriptedReceiver::Script> scripts(2);
    for (auto& script : scripts) script.fix_delays_ms = {1100, 120000};
    scripts[1].fixes = false;
    ASSERT_NO_FATAL_FAILURE(RunColdSession(7, scripts, 2));
    auto lines = [&](const std::string& name) {
        std::vector<std::string> out;
        std::ifstream in(session + "/" + name + "/" + name + "_TTFF_COLD_NMEA_Results.txt", std::ios::binary);
        for (std::string l; std::getline(in, l);) out.push_back(l);
        return out;
    };
    const std::vector<std::string> rcv1 = lines("RCV1"), rcv2 = lines("RCV2");
    ASSERT_EQ(rcv1.size(), 2u);
    ASSERT_EQ(rcv2.size(), 2u);
    const std::string first = receivers[0]->Restarts().at(0).fix_gga;
    EXPECT_EQ(rcv1[0].substr(rcv1[0].rfind('\t') + 1) + "\n", first) << "trial 1 logs its own fix";
    EXPECT_EQ(rcv1[1], "3\t% 2\t\r") << "the time-out of trial 2 has no GGA of its own";
    EXPECT_EQ(rcv2[0], "3\t% 1\t\r");
    EXPECT_EQ(rcv2[1], "3\t% 2\t\r");
    EXPECT_EQ(top->StatusText(1), "Test Session Completed - failed trials: RCV1 1 of 2 (no fix 1), RCV2 2 of 2 (no fix 2)");

    bench::reports::ReportContext& ctx = top->Reports().Context();
    {
        SCOPED_TRACE("RCV1");
        const std::string base = session + "/RCV1/RCV1";
        workbook::Worksheet& ws = ctx.Sheet(base, "COLD");
        EXPECT_EQ(ws.GetRange("U4").GetValue().Number(), 2);
        EXPECT_NEAR(ws.GetRange("U9").GetValue().Number(), 50, 1e-12);
        EXPECT_NEAR(ws.GetRange("M2").GetValue().Number(), 48 + 7.038 / 60, 1e-12) << "the one fix is the mean";
        EXPECT_TRUE(ws.GetRange("D3").GetValue().IsEmpty());
        EXPECT_EQ(ws.GetRange("U14").GetValue().Number(), 0);
        EXPECT_NE(ctx.Book(base).FindSheet("COLD Position Chart"), nullptr);
    }
    {
        SCOPED_TRACE("RCV2");
        const std::string base = session + "/RCV2/RCV2";
        workbook::Worksheet& ws = ctx.Sheet(base, "COLD");
        EXPECT_EQ(ws.GetRange("U4").GetValue().Number(), 2);
        EXPECT_NEAR(ws.GetRange("U9").GetValue().Number(), 100, 1e-12);
        for (const char* cell : {"U10", "U14", "M2", "O2"})
            EXPECT_TRUE(ws.GetRange(cell).GetValue().IsEmpty()) << cell << " " << ws.GetRange(cell).GetValue().ToString();
        EXPECT_EQ(ctx.Book(base).FindSheet("COLD CEP Chart"), nullptr);
        EXPECT_EQ(ctx.Book(base).FindSheet("COLD Position Chart"), nullptr);
        if (wbtest::HaveOpenpyxl()) {
            wbtest::FileView f = wbtest::ReadBack(base + ".xlsx", home.Path());
            EXPECT_EQ(f.cached["COLD!U4"], "2");
            EXPECT_TRUE(f.cached["COLD!U10"].empty() || f.cached["COLD!U10"] == "None") << f.cached["COLD!U10"];
            if (wbtest::HaveSsconvert()) {
                EXPECT_GT(reptest::ExpectRecalculationAgrees(f, base + ".xlsx", home.Path(), 1e-6), 5);
            }
        }
    }
}

// ---- the session-end road, on files as a session leaves them ---------------

using reptest::ResultsText;
using reptest::Ttffs;

class SessionRoad : public reptest::ReportTest {
protected:
    void SetUp() override {
        test::EnsureApp();
        commands = std::make_unique<bench::reports::ReportCommands>(host, dir.Path().string());
    }
    // A receiver's folder with its results files.
    std::string Receiver(const std::string& name, const std::vector<std::pair<std::string, std::string>>& files) {
        fs::create_directories(dir.File(name));
        for (const auto& [file, text] : files) wbtest::WriteFile(dir.File(name + "/" + file), text);
        return dir.File(name) + "/" + name;
    }
    void EndOfSession(const std::vector<std::string>& bases, const std::vector<std::string>& tests) {
        commands->BeginSessionReports();
        for (const std::string& b : bases)
            for (const std::string& t : tests) {
                commands->SessionCreateReportSheet(b, t);
                commands->SessionImportTestResults(b, t);
            }
    }
    std::vector<std::string> Worksheets(const std::string& b) {
        std::vector<std::string> out;
        workbook::Workbook& wb = commands->Context().Book(b);
        for (int i = 1; i <= wb.Count(); ++i)
            if (wb.Sheets(i).kind() == workbook::Sheet::Kind::Worksheet) out.push_back(wb.Sheets(i).Name());
        return out;
    }
    std::unique_ptr<bench::reports::ReportCommands> commands;
};

TEST_F(SessionRoad, OneWorkbookPerReceiverOneSheetPerTest) {
    bench::OpenSystemLog();
    const std::string cold = ResultsText(Ttffs({30, 40, 50}));
    const std::string hot = ResultsText(Ttffs({3, 4, 5, 6}));
    const std::string r1 = Receiver("RCV1", {{"RCV1_TTFF_COLD_NMEA_Results.txt", cold},
                                             {"RCV1_TTFF_COLD_NMEA_Results_GSA.txt", "not results"},
                                             {"RCV1_TTFF_HOT_NMEA_Results.txt", hot}});
    const std::string r2 = Receiver("RCV2", {{"RCV2_TTFF_COLD_NMEA_Results.txt", cold}});
    wbtest::WriteFile(r2 + ".xlsx", "left by an earlier run");
    EndOfSession({r1, r2}, {"COLD", "COLD", "HOT", "TRACK24H"});

    // COLD is listed twice: both entries wrote into one file, shown once.
    EXPECT_EQ(Worksheets(r1), (std::vector<std::string>{"COLD", "HOT"}));
    EXPECT_EQ(commands->Context().Sheet(r1, "HOT").GetRange("U4").GetValue().Number(), 4);
    EXPECT_NE(commands->Context().Book(r1).FindSheet("HOT Position Chart"), nullptr);
    EXPECT_EQ(Worksheets(r2), (std::vector<std::string>{"COLD"})) << "no empty HOT sheet";
    bench::WaitForWorkbookSaves();  // the session's reports go to disk in the background
    EXPECT_TRUE(fs::exists(r1 + ".xlsx"));
    const std::string log = test::ReadFileBytes(bench::SystemLogPath());
    for (const char* r : {"RCV1", "RCV2"})
        EXPECT_NE(log.find("Report of " + std::string(r) + " COLD: this entry shares the results file " + r +
                           "_TTFF_COLD_NMEA_Results.txt with an earlier entry, shown once"),
                  std::string::npos)
            << log;
    EXPECT_NE(log.find("RCV2 HOT: no results file"), std::string::npos) << log;
    EXPECT_NE(log.find("RCV1 TRACK24H: no results file"), std::string::npos);
    EXPECT_NE(log.find(r2 + ".xlsx exists from an earlier run and is replaced"), std::string::npos);
    EXPECT_EQ(commands->Context().App().Visible(), false) << "nothing is shown on this road";
    bench::CloseSystemLog();
}

TEST_F(SessionRoad, AFailingReportIsLoggedAndTheNextOneIsStillBuilt) {
    bench::OpenSystemLog();
    const std::string r1 = Receiver("RCV1", {{"RCV1_TTTR_WARM_NMEA_Results.txt", "12.5\t1\t3\t% 08:30:15% 1\t40\r\n"},
                                             {"RCV1_TTFF_HOT_NMEA_Results_PW-130.txt", ResultsText(Ttffs({3, 4}))},
                                             {"RCV1_TTFF_HOT_NMEA_Results_PW-135.txt", ResultsText(Ttffs({5, 6}))}});
    EndOfSession({r1}, {"WARM", "HOT"});
    EXPECT_EQ(Worksheets(r1), (std::vector<std::string>{"HOT_PW-130", "HOT_PW-135"})) << "no empty WARM sheet";
    EXPECT_EQ(commands->Context().Sheet(r1, "HOT_PW-135").GetRange("A3").GetValue().Number(), 6);
    const std::string log = test::ReadFileBytes(bench::SystemLogPath());
    EXPECT_NE(log.find("RCV1_TTTR_WARM_NMEA_Results.txt line 1"), std::string::npos) << log;
    EXPECT_NE(log.find("(ImportTestResults RCV1 RCV1_TTTR_WARM_NMEA_Results.txt)"), std::string::npos);
    bench::CloseSystemLog();
}

TEST_F(SessionRoad, AFileWhoseNameMakesNoSheetIsLeftOutAloneAndNamed) {
    bench::OpenSystemLog();
    // Renamed by hand: first in name order, and "*" makes no sheet name.
    const std::string r1 = Receiver("RCV1", {{"RCV1_TTFF_COLD_NMEA_Results_PW*1.txt", ResultsText(Ttffs({7, 8}))},
                                             {"RCV1_TTFF_COLD_NMEA_Results_PW-130.txt", ResultsText(Ttffs({3, 4}))},
                                             {"RCV1_TTFF_COLD_NMEA_Results_PW-135.txt", ResultsText(Ttffs({5, 6}))}});
    EndOfSession({r1}, {"COLD"});
    EXPECT_EQ(Worksheets(r1), (std::vector<std::string>{"COLD_PW-130", "COLD_PW-135"}));
    EXPECT_EQ(commands->Context().Sheet(r1, "COLD_PW-135").GetRange("A3").GetValue().Number(), 6);
    const std::string log = test::ReadFileBytes(bench::SystemLogPath());
    EXPECT_NE(log.find("Report of RCV1 COLD: RCV1_TTFF_COLD_NMEA_Results_PW*1.txt is left out"), std::string::npos)
        << log;
    bench::CloseSystemLog();
}

TEST_F(SessionRoad, ATypedPositionIsReadAsTypedOrNoReportIsBuiltFromIt) {
    bench::OpenSystemLog();
    const std::string r1 = Receiver("RCV1", {{"RCV1_TTFF_COLD_NMEA_Results.txt", ResultsText(Ttffs({30, 40, 50}))}});
    host.position = {{"48", "7", "0.038", "11", "31", ""}, true, {}};
    EndOfSession({r1}, {"COLD"});
    EXPECT_FALSE(fs::exists(r1 + ".xlsx"));
    const std::string log = test::ReadFileBytes(bench::SystemLogPath());
    EXPECT_NE(log.find("Report of RCV1 COLD not built: The antenna latitude \"48\" \"7\" \"0.038\" is not a position"),
              std::string::npos)
        << log;
    host.position.parts[2] = "038";
    EndOfSession({r1}, {"COLD"});
    workbook::Worksheet& ws = commands->Context().Sheet(r1, "COLD");
    EXPECT_NEAR(ws.GetRange("M2").GetValue().Number(), 48 + 7.038 / 60, 1e-12);
    EXPECT_NEAR(ws.GetRange("N2").GetValue().Number(), 11 + 31.0 / 60, 1e-12);
    bench::CloseSystemLog();
}

// Names made from long log suffixes: every sheet and chart sheet is made,
// none longer than 31 characters, and a level written two ways is one sheet.
TEST_F(SessionRoad, LongSuffixesGiveShortenedUniqueNamesAndOneSheetPerLevel) {
    bench::OpenSystemLog();
    const std::vector<double> t130{30.5, 41.25, 35, 52.75}, t135{61, 48.5, 55.25}, bad{12.5, 14, 13.25, 15.5, 11};
    const std::string r1 = Receiver("RCV1", {{"RCV1_TTFF_COLD_NMEA_Results_SatPW-140_PW-130.txt", ResultsText(Ttffs(t130))},
                                             {"RCV1_TTFF_COLD_NMEA_Results_SatPW-140_PW-130.0.txt", ResultsText(Ttffs({99, 98}))},
                                             {"RCV1_TTFF_COLD_NMEA_Results_SatPW-140_PW-135.txt", ResultsText(Ttffs(t135))},
                                             {"RCV1_TTFF_BAD_POSITION_NMEA_Results_PW-130.txt", ResultsText(Ttffs(bad))}});
    EndOfSession({r1}, {"COLD", "BAD_POSITION"});

    const char* kinds[] = {" HISTOGRAMM", " CDF Chart", " CEP Chart", " TTFF Chart", " Position Chart"};
    struct Test {
        std::string sheet, stem;
        const std::vector<double>* ttffs;
    };
    const Test tests[] = {{"COLD_SatPW-140_PW-130", "COLD_SatPW-140~1", &t130},
                          {"COLD_SatPW-140_PW-135", "COLD_SatPW-140~2", &t135},
                          {"BAD_POSITION_PW-130", "BAD_POSITION_P~3", &bad}};
    std::vector<std::string> expected;
    for (const Test& t : tests) {
        expected.push_back(t.sheet);
        for (const char* k : kinds) expected.push_back(t.stem + k);
    }
    REQUIRE_OPENPYXL();
    wbtest::FileView f = wbtest::ReadBack(r1 + ".xlsx", dir.Path().string());
    std::vector<std::string> shown;
    for (const std::string& s : f.sheets)
        if (s.rfind("_", 0) != 0) shown.push_back(s);  // not the saver's hidden helper
    EXPECT_EQ(shown, expected) << "one sheet for PW-130 and PW-130.0, each with all its charts";
    for (const std::string& s : f.sheets) {
        EXPECT_LE(s.size(), 31u) << s;
        EXPECT_FALSE(s.rfind("Chart", 0) == 0) << "stray chart sheet " << s;
    }
    std::vector<std::string> cells;
    for (const Test& t : tests) {
        SCOPED_TRACE(t.sheet);
        const std::vector<double>& v = *t.ttffs;
        const double mean = std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
        EXPECT_EQ(wbtest::AsDouble(f.cached[t.sheet + "!U4"]), static_cast<double>(v.size()));
        EXPECT_NEAR(wbtest::AsDouble(f.cached[t.sheet + "!U5"]), mean, 1e-9);
        EXPECT_EQ(f.cached[t.sheet + "!T10"], "CEP 50") << "the report ran to its CEP table";
        // Every chart of the sheet draws from the sheet itself.
        int charts = 0;
        for (const std::string& part : f.chartParts)
            if (part.find("'" + t.sheet + "'!") != std::string::npos) ++charts;
        EXPECT_EQ(charts, 5);
        cells.push_back(t.sheet + "!U5");
    }
    REQUIRE_SSCONVERT();
    const auto again = reptest::Recomputed(r1 + ".xlsx", dir.Path().string(), cells);
    for (const std::string& c : cells)
        EXPECT_NEAR(wbtest::AsDouble(again.at(c)), wbtest::AsDouble(f.cached[c]), 1e-12 * wbtest::AsDouble(f.cached[c]))
            << c;

    const std::string log = test::ReadFileBytes(bench::SystemLogPath());
    EXPECT_NE(log.find("RCV1_TTFF_COLD_NMEA_Results_SatPW-140_PW-130.0.txt holds the same level as "
                       "RCV1_TTFF_COLD_NMEA_Results_SatPW-140_PW-130.txt and is left out"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find("the sheets of BAD_POSITION_PW-130 are named BAD_POSITION_PW-130 and BAD_POSITION_P~3"),
              std::string::npos);
    bench::CloseSystemLog();
}

}  // namespace
