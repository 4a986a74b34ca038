// The report of one test as a user makes it: the main window shown
// (offscreen), Tool > Excel Reports > "Generate Excel Report", the results
// file picked in its file dialog and "No" to the question at the end
// (answered through the prompt service), each size in a process of its
// own, timed from the menu entry until the report is saved and the question
// answered, and its peak memory taken. Judged against what the same run
// measures: gnumeric recalculating that saved workbook into a second file,
// and a minimal writer that puts the same cells and charts straight
// through libxlsxwriter. Goals: 1000 and 10000 trials at least 3 times
// faster than gnumeric, 10000 with less memory than it; 200000 trials under
// 600 MiB and within 1.3 times the time of the minimal writer (a fixed number
// of seconds says more of the machine's load than of the report).
#include <QAction>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <set>
#include <sstream>
#include <string>

#include <xlsxwriter.h>

#include "bench/devices/comm_window.h"
#include "bench/reports/report_commands.h"
#include "bench/session/benchtop.h"
#include "bench/session/device_windows.h"
#include "perf/minimal_xlsx.h"
#include "perf/nmea_text.h"
#include "perf/perf_process.h"
#include "platform/ui/prompts.h"
#include "tests/support/qt_app.h"

namespace fs = std::filesystem;

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

std::string ResultsBase(const fs::path& dir) { return (dir / "RCV1_TTFF_COLD_NMEA_Results").string(); }

void WriteResults(const fs::path& dir, int trials) {
    std::ofstream out(ResultsBase(dir) + ".txt", std::ios::binary);
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> ttff(20, 420), dmin(-0.0030, 0.0030);
    for (int i = 1; i <= trials; ++i) {
        char head[40], body[160];
        std::snprintf(head, sizeof head, "%.2f\t%% %d\t", ttff(rng), i);
        std::snprintf(body, sizeof body, "GPGGA,083015.000,%.4f,N,%.4f,E,1,08,0.9,545.4,M,46.9,M,,",
                      4807.038 + dmin(rng), 1131.000 + dmin(rng));
        out << head << perf::Sentence(body);
    }
}

std::string RefText(const std::vector<workbook::SheetArea>& refs) {
    std::string out;
    for (const workbook::SheetArea& r : refs) {
        if (!out.empty()) out += ",";
        const workbook::Area& a = r.area;
        out += workbook::QuoteSheetName(r.sheet) + "!$" + workbook::ColumnLetters(a.col1) + "$" +
               std::to_string(a.row1) + ":$" + workbook::ColumnLetters(a.col2) + "$" + std::to_string(a.row2);
    }
    return refs.size() > 1 ? "(" + out + ")" : out;
}

// A series name's cell, as the dump names it.
std::string NameRefText(const workbook::SheetArea& r) {
    return workbook::QuoteSheetName(r.sheet) + "!$" + workbook::ColumnLetters(r.area.col1) + "$" +
           std::to_string(r.area.row1);
}

// What the report holds, for the minimal writer: first the areas every chart
// reference names (so that the writer keeps their cells for the charts'
// caches as it writes them), then one line per cell and per chart series,
// tab-separated.
void DumpReport(const workbook::Workbook& wb, const fs::path& file) {
    std::ofstream out(file, std::ios::binary);
    char num[40];
    std::set<std::string> told;
    auto areas = [&](const std::string& key, const std::vector<workbook::SheetArea>& refs) {
        if (!told.insert(key).second) return;
        for (const workbook::SheetArea& r : refs)
            out << "R\t" << key << "\t" << r.sheet << "\t" << r.area.row1 - 1 << "\t" << r.area.col1 - 1 << "\t"
                << r.area.row2 - 1 << "\t" << r.area.col2 - 1 << "\n";
    };
    auto cells = [](const std::vector<workbook::SheetArea>& refs) {
        size_t n = 0;
        for (const workbook::SheetArea& r : refs)
            n += size_t(r.area.row2 - r.area.row1 + 1) * size_t(r.area.col2 - r.area.col1 + 1);
        return n;
    };
    // A scatter series without x values of its own is drawn against the
    // counts 1, 2, ... of a hidden sheet, as the bench's file writer does.
    const std::string helper = wb.UniqueSheetName("_xvalues");
    size_t counts = 0;
    auto charts = [&](auto&& each) {
        for (int i = 1; i <= wb.Count(); ++i)
            if (wb.Sheets(i).kind() != workbook::Sheet::Kind::Worksheet)
                each(static_cast<const workbook::ChartSheet&>(wb.Sheets(i)).GetChart());
    };
    auto xvalues = [&](const workbook::Chart& c, const workbook::Series& ser) {
        std::vector<workbook::SheetArea> xs = ser.XValuesRef();
        if (xs.empty() && c.IsScatter())
            xs = {workbook::SheetArea{helper, workbook::Area{1, 1, static_cast<int>(std::max<size_t>(1, cells(ser.ValuesRef()))), 1}}};
        if (xs.empty()) xs = ser.ValuesRef();
        return xs;
    };
    charts([&](const workbook::Chart& c) {
        for (int k = 1; k <= c.SeriesCount(); ++k)
            if (c.IsScatter() && !c.SeriesCollection(k).ValuesRef().empty() && c.SeriesCollection(k).XValuesRef().empty())
                counts = std::max(counts, cells(c.SeriesCollection(k).ValuesRef()));
    });
    charts([&](const workbook::Chart& c) {
        for (int k = 1; k <= c.SeriesCount(); ++k) {
            const workbook::Series& ser = c.SeriesCollection(k);
            if (ser.ValuesRef().empty()) continue;
            areas(RefText(ser.ValuesRef()), ser.ValuesRef());
            const std::vector<workbook::SheetArea> xs = xvalues(c, ser);
            areas(RefText(xs), xs);
            if (ser.NameRef()) areas(NameRefText(*ser.NameRef()), {*ser.NameRef()});
        }
    });
    if (counts > 0) out << "H\t" << helper << "\t" << counts << "\n";
    for (int i = 1; i <= wb.Count(); ++i) {
        const workbook::Sheet& s = wb.Sheets(i);
        if (s.kind() == workbook::Sheet::Kind::Worksheet) {
            const auto& ws = static_cast<const workbook::Worksheet&>(s);
            out << "W\t" << s.Name() << "\n";
            ws.ForEachCellByRow([&](int r, int c, const workbook::Cell& cell) {
                const workbook::Value v = cell.HasFormula() ? ws.ValueAt(r, c) : cell.value;
                const std::string text = v.IsNumber() ? (std::snprintf(num, sizeof num, "%.17g", v.Number()), num)
                                                      : v.ToString();
                if (cell.HasFormula()) {
                    out << "F\t" << r - 1 << "\t" << c - 1 << "\t" << cell.a1Text.substr(cell.a1Text[0] == '=')
                        << "\t" << (v.IsNumber() ? "n" : v.IsError() ? "e" : "s") << "\t" << text << "\n";
                } else if (!v.IsEmpty()) {
                    out << (v.IsNumber() ? "N\t" : "S\t") << r - 1 << "\t" << c - 1 << "\t" << text << "\n";
                }
            });
        } else {
            const workbook::Chart& c = static_cast<const workbook::ChartSheet&>(s).GetChart();
            out << "C\t" << s.Name() << "\t" << static_cast<int>(c.Type()) << "\n";
            for (int k = 1; k <= c.SeriesCount(); ++k) {
                const workbook::Series& ser = c.SeriesCollection(k);
                if (ser.ValuesRef().empty()) continue;
                const std::vector<workbook::SheetArea> xs = xvalues(c, ser);
                out << "E\t" << RefText(ser.ValuesRef()) << "\t" << RefText(xs) << "\t" << ser.Name();
                if (ser.NameRef())
                    out << "\t" << NameRefText(*ser.NameRef()) << "\t" << ser.NameRef()->sheet << "\t"
                        << ser.NameRef()->area.row1 - 1 << "\t" << ser.NameRef()->area.col1 - 1;
                out << "\n";
            }
        }
    }
}

// The child: the main window, its menu entry, the results file of `dir`
// picked and the last question answered; prints the seconds from the entry
// until then and the saved file. With `dump` the answer is "Yes", so that
// the report stays open, and what it holds is left for the minimal writer
// (untimed, in a run of its own).
int BuildReport(const fs::path& dir, bool dump) {
    if (!test::EnsureAppWithScreen(1600, 1000)) return 1;
    platform::Prompts& prompts = platform::Prompts::Instance();
    prompts.SetUnattended(true);
    test::TempHome home;
    bench::CommWindowFactory factory;
    auto top = std::make_unique<bench::Benchtop>(factory, nullptr, bench::BenchtopOptions{true});
    top->show();
    top->ConfigDialog().hide();
    top->Reports().SetOpener([](const std::string&) { return true; });
    test::Pump(200);
    QAction* entry = top->Entry("GenerateExcelReport");
    if (entry == nullptr) return 1;
    const std::string base = ResultsBase(dir);
    prompts.QueueFileName(base + ".txt");
    prompts.QueueAnswer(dump ? platform::Answer::Yes : platform::Answer::No);
    const auto t0 = std::chrono::steady_clock::now();
    entry->trigger();
    if (!test::WaitFor([&] { return !top->Reports().Busy(); }, 3600 * 1000)) return 1;
    const double seconds = Seconds(std::chrono::steady_clock::now() - t0);
    const std::string report = base + bench::reports::kReportExtension;
    std::error_code ec;
    if (!fs::exists(report, ec)) return 1;
    std::printf("%.3f\n%s\n", seconds, report.c_str());
    if (dump) DumpReport(top->Reports().Context().Book(base), dir / "cells.txt");
    std::fflush(stdout);
    return 0;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> f;
    size_t b = 0;
    for (size_t t; (t = line.find('\t', b)) != std::string::npos; b = t + 1) f.push_back(line.substr(b, t - b));
    f.push_back(line.substr(b));
    return f;
}

using Point = perf::CachePoint;

// The cells of one area a chart names, kept as they are written.
struct KeptArea {
    std::string key, sheet;
    lxw_row_t r1 = 0, r2 = 0;
    lxw_col_t c1 = 0, c2 = 0;
    std::vector<Point> points;
    bool Holds(lxw_row_t r, lxw_col_t c) const { return r >= r1 && r <= r2 && c >= c1 && c <= c2; }
    Point& At(lxw_row_t r, lxw_col_t c) { return points[size_t(r - r1) * (c2 - c1 + 1) + (c - c1)]; }
};

// The child of the minimal writer: the same cells and charts, read from the
// report's dump, straight into one file through libxlsxwriter, the charts
// with their caches as a correct writer gives them (a cache of more points
// than the library counts goes into the file once it is saved); prints the
// seconds it took.
int MinimalWriter(const fs::path& dir) {
    const auto t0 = std::chrono::steady_clock::now();
    // Without the report's cells there is nothing to write: an empty
    // workbook would time nothing.
    std::ifstream in(dir / "cells.txt", std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "minimal writer: no %s\n", (dir / "cells.txt").c_str());
        return 1;
    }
    const std::string xlsx = (dir / "minimal.xlsx").string();
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(xlsx.c_str(), &opt);
    if (!wb) return 1;
    lxw_worksheet* ws = nullptr;
    lxw_chart* chart = nullptr;
    lxw_chartsheet* sheet = nullptr;
    std::vector<KeptArea> kept;
    std::vector<KeptArea*> here;  // the kept areas of the sheet being written
    perf::LongCaches long_caches;
    auto keep = [&](lxw_row_t r, lxw_col_t c, Point p) {
        for (KeptArea* a : here)
            if (a->Holds(r, c)) a->At(r, c) = p;
    };
    // The cache of a reference from the points of its areas, in order.
    auto fill = [&](lxw_series_range* range, const std::string& key) {
        if (!range) return;
        std::vector<const Point*> points;
        for (const KeptArea& a : kept)
            if (a.key == key)
                for (const Point& p : a.points) points.push_back(&p);
        perf::FillCache(range, points.size(), [&](size_t k) -> const Point& { return *points[k]; }, long_caches);
    };
    auto place = [&] {  // a chart goes on its sheet once it has its series
        if (sheet) chartsheet_set_chart(sheet, chart);
        sheet = nullptr;
    };
    for (std::string line; std::getline(in, line);) {
        const std::vector<std::string> f = Fields(line);
        const char k = f[0].empty() ? ' ' : f[0][0];
        auto row = [&] { return static_cast<lxw_row_t>(std::stoul(f[1])); };
        auto col = [&] { return static_cast<lxw_col_t>(std::stoul(f[2])); };
        auto text = [](const std::string& t) {
            Point p;
            if (!t.empty()) p.kind = Point::Text, p.text = t;
            return p;
        };
        if (k == 'R' && f.size() >= 7) {
            KeptArea a{f[1], f[2], static_cast<lxw_row_t>(std::stoul(f[3])), static_cast<lxw_row_t>(std::stoul(f[5])),
                       static_cast<lxw_col_t>(std::stoul(f[4])), static_cast<lxw_col_t>(std::stoul(f[6])), {}};
            a.points.resize(size_t(a.r2 - a.r1 + 1) * (a.c2 - a.c1 + 1));
            kept.push_back(std::move(a));
        } else if (k == 'H' && f.size() >= 3) {
            lxw_worksheet* counts = workbook_add_worksheet(wb, f[1].c_str());
            here.clear();
            for (KeptArea& a : kept)
                if (a.sheet == f[1]) here.push_back(&a);
            const lxw_row_t n = static_cast<lxw_row_t>(std::stoul(f[2]));
            for (lxw_row_t r = 0; r < n; ++r) {
                worksheet_write_number(counts, r, 0, double(r + 1), nullptr);
                if (!here.empty()) keep(r, 0, Point{Point::Number, double(r + 1), {}});
            }
            worksheet_hide(counts);
        } else if (k == 'W' && f.size() >= 2) {
            place();
            ws = workbook_add_worksheet(wb, f[1].c_str());
            here.clear();
            for (KeptArea& a : kept)
                if (a.sheet == f[1]) here.push_back(&a);
        } else if (k == 'N' && ws && f.size() >= 4) {
            const double x = std::strtod(f[3].c_str(), nullptr);
            worksheet_write_number(ws, row(), col(), x, nullptr);
            if (!here.empty()) keep(row(), col(), Point{Point::Number, x, {}});
        } else if (k == 'S' && ws && f.size() >= 4) {
            worksheet_write_string(ws, row(), col(), f[3].c_str(), nullptr);
            if (!here.empty()) keep(row(), col(), text(f[3]));
        } else if (k == 'F' && ws && f.size() >= 6) {
            if (f[4] == "n") {
                const double x = std::strtod(f[5].c_str(), nullptr);
                worksheet_write_formula_num(ws, row(), col(), f[3].c_str(), nullptr, x);
                if (!here.empty()) keep(row(), col(), Point{Point::Number, x, {}});
            } else {
                worksheet_write_formula_str(ws, row(), col(), f[3].c_str(), nullptr, f[5].c_str());
                if (!here.empty()) keep(row(), col(), f[4] == "e" ? Point{} : text(f[5]));
            }
        } else if (k == 'C' && f.size() >= 3) {
            const int type = std::stoi(f[2]);
            const uint8_t kind = type == static_cast<int>(workbook::ChartType::ColumnClustered) ? LXW_CHART_COLUMN
                                 : type == static_cast<int>(workbook::ChartType::Line)           ? LXW_CHART_LINE
                                                                                                 : LXW_CHART_SCATTER;
            place();
            chart = workbook_add_chart(wb, kind);
            sheet = workbook_add_chartsheet(wb, f[1].c_str());
        } else if (k == 'E' && chart && f.size() >= 4) {
            lxw_chart_series* ser = chart_add_series(chart, f[2].c_str(), f[1].c_str());
            if (!ser) continue;
            fill(ser->values, f[1]);
            fill(ser->categories, f[2]);
            if (f.size() >= 8) {
                chart_series_set_name_range(ser, f[5].c_str(), static_cast<lxw_row_t>(std::stoul(f[6])),
                                            static_cast<lxw_col_t>(std::stoul(f[7])));
                fill(ser->title.range, f[4]);
            } else if (!f[3].empty()) {
                chart_series_set_name(ser, f[3].c_str());
            }
        }
    }
    place();
    if (!ws) {
        std::fprintf(stderr, "minimal writer: %s holds no worksheet\n", (dir / "cells.txt").c_str());
        workbook_close(wb);
        return 1;
    }
    if (workbook_close(wb) != LXW_NO_ERROR || !perf::AddLongCaches(xlsx, long_caches)) return 1;
    std::printf("%.3f\n", Seconds(std::chrono::steady_clock::now() - t0));
    return 0;
}

struct Run {
    perf::Measured process;  // the whole child process
    double inside = -1;      // from the menu entry until saved and asked, as the child timed it
    std::string file;
};

Run Ours(const fs::path& dir, int trials) {
    WriteResults(dir, trials);
    Run r;
    r.process = perf::TimedWithPeak({fs::canonical("/proc/self/exe").string(), "--build", dir.string()}, dir / "out.txt");
    std::ifstream in(dir / "out.txt");
    in >> r.inside >> r.file;
    if (r.process.seconds < 0) r.inside = -1;
    return r;
}

// The minimal writer in a process of its own, timed as it times itself.
Run Minimal(const fs::path& dir) {
    Run r;
    r.process = perf::TimedWithPeak({fs::canonical("/proc/self/exe").string(), "--minimal", dir.string()},
                                    dir / "minimal.txt");
    std::ifstream in(dir / "minimal.txt");
    in >> r.inside;
    if (r.process.seconds < 0) r.inside = -1;
    r.file = (dir / "minimal.xlsx").string();
    return r;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--build") return BuildReport(argv[2], false);
    if (argc == 3 && std::string(argv[1]) == "--dump") return BuildReport(argv[2], true);
    if (argc == 3 && std::string(argv[1]) == "--minimal") return MinimalWriter(argv[2]);
    perf::DeclareGoals(5);
    const fs::path root = fs::temp_directory_path() / ("perf_report_" + std::to_string(::getpid()));
    bool failed = false;  // a run that did not complete, as against a goal missed
    for (int trials : {1000, 10000, 200000}) {
        const fs::path dir = root / std::to_string(trials);
        fs::create_directories(dir);
        const Run ours = Ours(dir, trials);
        if (ours.inside < 0) {
            std::printf("Generate Excel Report of %d trials: the report failed\n", trials);
            failed = true;
            continue;
        }
        std::printf("Generate Excel Report of %d trials, from the menu entry until saved and asked: %.3f s, in a "
                    "process of %.3f s, peak %.0f MiB\n",
                    trials, ours.inside, ours.process.seconds, ours.process.peakMiB);
        if (trials <= 10000) {
            const perf::Measured theirs = perf::TimedWithPeak(
                {"ssconvert", "--recalc", ours.file, (dir / "recalc.xlsx").string()}, "/dev/null", dir, "/dev/null");
            if (theirs.seconds < 0) {
                // Goals that could not be judged are not met.
                std::printf("  ssconvert --recalc not available or failed (goal >= 3x): missed\n");
                if (trials == 10000) std::printf("  no memory to compare (goal: less): missed\n");
            } else {
                const double ratio = theirs.seconds / ours.inside;
                std::printf("  ssconvert --recalc of the same workbook: %.3f s, peak %.0f MiB\n", theirs.seconds,
                            theirs.peakMiB);
                std::printf("  ratio %.1fx (goal >= 3x): %s\n", ratio, perf::Verdict(ratio >= 3));
                if (trials == 10000) {
                    const bool less = ours.process.peakMiB < theirs.peakMiB;
                    std::printf("  memory %.0f MiB against %.0f MiB (goal: less): %s\n", ours.process.peakMiB,
                                theirs.peakMiB, perf::Verdict(less));
                }
            }
        } else {
            std::printf("  goal < 600 MiB: %s\n", perf::Verdict(ours.process.peakMiB < 600));
            const std::string self = fs::canonical("/proc/self/exe").string();
            Run minimal;
            std::error_code ec;
            fs::remove(ours.file, ec);  // the dump builds the report again
            if (perf::Timed({self, "--dump", dir.string()}, dir / "dump.txt") >= 0) minimal = Minimal(dir);
            // Both files must hold the same charts, caches and all, before
            // their times say anything.
            const std::vector<uint64_t> report_counts = perf::DeclaredCounts(ours.file);
            const bool same_counts = minimal.inside >= 0 && !report_counts.empty() &&
                                     report_counts == perf::DeclaredCounts(minimal.file);
            if (minimal.inside < 0) {
                std::printf("  the minimal writer failed (goal <= 1.3x): missed\n");
                failed = true;
            } else {
                std::printf("  chart caches declared: %zu counts in the report, %s in the minimal writer's\n",
                            report_counts.size(), same_counts ? "the same" : "OTHER COUNTS");
                // Runs this long swing by half on a shared machine (10 to 15 s
                // for the same build), so each side runs again, alternating,
                // and the ratio takes the faster run of each.
                fs::remove(ours.file, ec);
                const Run again = Ours(dir, trials);
                const Run minimal_again = Minimal(dir);
                double ours_best = ours.inside, minimal_best = minimal.inside;
                if (again.inside >= 0) ours_best = std::min(ours_best, again.inside);
                if (minimal_again.inside >= 0) minimal_best = std::min(minimal_best, minimal_again.inside);
                const double ratio = ours_best / minimal_best;
                std::printf("  minimal writer of the same cells and charts through libxlsxwriter: %.3f s, peak %.0f "
                            "MiB\n",
                            minimal.inside, minimal.process.peakMiB);
                std::printf("  second runs: the report %.3f s, the minimal writer %.3f s\n", again.inside,
                            minimal_again.inside);
                std::printf("  ratio to the minimal writer, the faster run of each %.2fx (goal <= 1.3x): %s\n", ratio,
                            perf::Verdict(same_counts && ratio <= 1.3));
            }
        }
        fs::remove_all(dir);
    }
    fs::remove_all(root);
    // A missed goal is a figure to report, as in the other benchmarks; only a
    // run that could not be measured fails.
    return failed ? 1 : 0;
}
