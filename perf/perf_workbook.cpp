// One satellite's chart workbook of a whole day as a tracking analysis makes
// it: the `navsift` program started on the satellite's table (86400 rows of
// 13 columns), as the analysis starts it for every satellite, opening the
// table, charting it and saving it in a process of its own; timed, and its
// peak memory taken. Judged against a minimal writer of the same cells and
// charts straight through libxlsxwriter, measured in the same run (a fixed
// number of seconds says more of the machine's load than of the workbook).
// Goals: within 1.3 times the minimal writer's time, and at most 64 MiB at
// its peak. (The report of a test as the menu makes it is perf_report's.)
#include "perf/minimal_xlsx.h"
#include "perf/perf_process.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

namespace {

// A whole day of one satellite's table as the tracking analysis writes it.
void WriteSatelliteTable(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    for (int k = 0; k < 86400; ++k)
        std::fprintf(f, "%12d,%12d,%12d,%12d,%12d,%12d,%12d,%12d,%12d,%12.1f,%12d,%12d,%12d\r\n", 898855200 + k, 7,
                     10, 0, -1500 + k % 3000, 0, 0, 0, 0, 30.0 + (k % 200) / 10.0, 15 + k / 3600, k % 360, 1);
    std::fclose(f);
}

// The child of the minimal writer: prints the seconds it took.
int MinimalWriter(const std::string& table, const std::string& charts_of, const std::string& out) {
    const auto t0 = std::chrono::steady_clock::now();
    if (!perf::WriteTableCharts(table, charts_of, out)) return 1;
    std::printf("%.3f\n", std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--minimal") return MinimalWriter(argv[2], argv[3], argv[4]);
    perf::DeclareGoals(2);
    const fs::path dir = perf::MakeTempDir("perf_workbook");
    if (dir.empty()) return 1;
    const std::string table = (dir / "sat07.csv").string();
    const std::string workbook = (dir / "sat07.xlsx").string();
    const std::string minimal = (dir / "minimal.xlsx").string();
    WriteSatelliteTable(table);
    const std::vector<std::string> navsift = {fs::absolute(perf::NavsiftPath()).string(), "--chart-workbook-child",
                                              "satellite", "7",
                                              "1048576", table};
    const std::vector<std::string> writer = {fs::canonical("/proc/self/exe").string(), "--minimal", table, workbook,
                                             minimal};
    // Runs of seconds swing on a shared machine: each side runs twice,
    // alternating, and the ratio takes the faster run of each.
    perf::Measured ours[2], theirs[2];
    double minimal_seconds[2] = {-1, -1};
    for (int k = 0; k < 2; ++k) {
        std::error_code ec;
        fs::remove(workbook, ec);
        ours[k] = perf::TimedWithPeak(navsift, dir / "navsift.txt", dir, dir / "navsift_err.txt");
        if (ours[k].seconds < 0 || !fs::exists(workbook, ec)) break;
        // Both timed as processes, as the analysis waits for its child.
        theirs[k] = perf::TimedWithPeak(writer, dir / "minimal.txt", dir);
        minimal_seconds[k] = theirs[k].seconds;
    }
    const bool built = ours[0].seconds >= 0 && ours[1].seconds >= 0;
    const bool measured = minimal_seconds[0] >= 0 && minimal_seconds[1] >= 0;
    const std::vector<uint64_t> counts = built ? perf::DeclaredCounts(workbook) : std::vector<uint64_t>();
    const bool same = measured && !counts.empty() && counts == perf::DeclaredCounts(minimal);
    fs::remove_all(dir);
    if (!built) {
        std::printf("navsift could not build the satellite workbook (goal <= 1.3x): missed\n");
        std::printf("no peak memory (goal <= 64 MiB): missed\n");
        return 1;
    }
    const double best = std::min(ours[0].seconds, ours[1].seconds);
    std::printf("navsift's workbook of one satellite's day, 86400 x 13 cells and two charts, in a process of its own: "
                "%.2f s and %.2f s\n",
                ours[0].seconds, ours[1].seconds);
    if (!measured) {
        std::printf("the minimal writer failed (goal <= 1.3x): missed\n");
    } else {
        const double minimal_best = std::min(minimal_seconds[0], minimal_seconds[1]);
        std::printf("minimal writer of the same cells and charts through libxlsxwriter: %.2f s and %.2f s; chart "
                    "caches declared: %zu counts, %s\n",
                    minimal_seconds[0], minimal_seconds[1], counts.size(), same ? "the same" : "OTHER COUNTS");
        std::printf("ratio to the minimal writer, the faster run of each %.2fx (goal <= 1.3x): %s\n",
                    best / minimal_best, perf::Verdict(same && best / minimal_best <= 1.3));
    }
    const double peak = std::max(ours[0].peakMiB, ours[1].peakMiB);
    std::printf("the same, peak memory %.1f MiB (goal <= 64 MiB): %s\n", peak, perf::Verdict(peak <= 64));
    return 0;
}
