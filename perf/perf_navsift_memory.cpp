// Memory and time of navsift's two long readings of a log, `-nmea LOG -kml`
// and `-nmea LOG -trk -rtype -1`, on 1 Hz logs of a slow drive with twelve
// satellites (GGA, RMC, GSA, three GSV): first as another maker's receiver
// writes them, without "$PQNVTG", over a day, three, ten and thirty days;
// then with the receiver family's "$PQNVTG" time sentence over a day, three
// and thirty days. Goals, on each kind of log: each run within 40 MiB at its
// peak on every log, and thirty days taking at most 32 times the day's time.
// Memory is the peak resident size of the process that reads the log (its
// high-water mark, not a sampled sum): the KML export's whole process; of
// the tracking analysis its main process, which builds its chart workbooks
// afterwards in child processes whose work follows the tables and not the
// reading. Its time judged is until its first workbook begins (the whole
// run's time and the tree's sampled peak are shown beside it); from ten days
// on the run is ended there, as its workbooks alone would take minutes more.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "analysis/core/gps_time.h"
#include "perf/nmea_text.h"
#include "perf/perf_process.h"
#include "perf/perf_tree_memory.h"

namespace fs = std::filesystem;

namespace {

constexpr double kGoalMiB = 40.0;

// `days` of 1 Hz receiver output from 2008-06-30 00:00:00 UTC written to
// `path`, with the receiver's "$PQNVTG" after each epoch when `qnv`; its
// size in bytes, 0 when it could not be written.
std::uintmax_t WriteDrive(const fs::path& path, int days, bool qnv)
{
    const std::optional<int32_t> first = navsift::calendar_to_gps(2008, 6, 30, 0, 0, 0);
    std::ofstream out(path, std::ios::binary);
    if (!first || !out) {
        return 0;
    }
    const int prns[12] = {1, 3, 6, 8, 11, 14, 15, 19, 22, 27, 29, 32};
    std::string chunk;
    chunk.reserve(5u << 20);
    for (int64_t k = 0; k < int64_t{days} * 86400; ++k) {
        const int32_t utc = *first + static_cast<int32_t>(k);
        navsift::CalendarTime t;
        navsift::gps_to_calendar(utc, t);
        char hms[16], date[16];
        std::snprintf(hms, sizeof hms, "%02d%02d%02d.00", t.hour, t.minute, t.second);
        std::snprintf(date, sizeof date, "%02d%02d%02d", t.day, t.month, t.year % 100);
        // A loop of a few kilometres, driven round every 2.8 hours.
        const double a = static_cast<double>(k) / 1600.0;
        const std::string where = perf::Angle(52.3702 + 0.02 * std::sin(a), 2) + ",N," +
                                  perf::Angle(4.8952 + 0.03 * std::cos(a), 3) + ",E";
        char alt[16];
        std::snprintf(alt, sizeof alt, "%.1f", 12.0 + static_cast<double>(k % 300) * 0.05);
        chunk += perf::Sentence(std::string("GPGGA,") + hms + "," + where + ",1,09,0.8," + alt + ",M,47.0,M,,");
        chunk += perf::Sentence(std::string("GPRMC,") + hms + ",A," + where + ",031.7,112.5," + date + ",000.5,E");
        chunk += perf::Sentence("GPGSA,A,3,01,03,06,08,11,14,15,19,22,,,,1.6,0.8,1.4");
        for (int m = 0; m < 3; ++m) {
            std::string gsv = "GPGSV,3," + std::to_string(m + 1) + ",12";
            for (int j = 0; j < 4; ++j) {
                const int prn = prns[4 * m + j];
                char sat[24];
                std::snprintf(sat, sizeof sat, ",%02d,%02d,%03d,%02d", prn, static_cast<int>((prn * 11 + k / 700) % 90),
                              static_cast<int>((prn * 23 + k / 300) % 360), static_cast<int>(28 + (prn + k / 90) % 22));
                gsv += sat;
            }
            chunk += perf::Sentence(gsv);
        }
        if (qnv) {
            const int64_t gps = int64_t{utc} + 15;
            chunk += perf::Sentence("PQNVTG," + std::to_string(gps / navsift::kSecondsPerWeek) + "," +
                                    std::to_string(gps % navsift::kSecondsPerWeek) + ".000,0,0,0,11.0");
        }
        if (chunk.size() >= (4u << 20)) {
            out << chunk;
            chunk.clear();
        }
    }
    out << chunk;
    out.close();
    // On disk before any run is timed: the write-back of a log just written
    // would otherwise weigh on the longest runs alone.
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(path, ec);
    return out && !ec ? size : 0;
}

// What is judged of the two commands on one log.
struct Runs {
    int days = 0;
    double kmlSeconds = -1, kmlCpu = 0, kmlPeakMiB = 0;
    double trkTables = -1, trkPeakMiB = 0;
    perf::TreeMeasured trk;  // the fastest try, for what is shown beside
};

// Both commands on `days` of log in a folder of their own, which is removed
// afterwards (thirty days of log and KML are gigabytes).
std::optional<Runs> Measure(const fs::path& dir, int days, bool qnv)
{
    fs::create_directories(dir);
    const fs::path log = dir / "drive_NMEA.txt";
    const std::uintmax_t size = WriteDrive(log, days, qnv);
    if (size == 0) {
        std::printf("the %d-day log could not be written in %s\n", days, dir.c_str());
        return std::nullopt;
    }
    std::printf("log of %d day(s)%s: %d epochs, %.1f MB\n", days, qnv ? " with $PQNVTG" : "", days * 86400,
                size / 1048576.0);
    // Each size is run a few times alike (the log in the page cache for all
    // of them): its time is the best run's, its memory the largest peak.
    constexpr int kTries = 3;
    Runs r;
    r.days = days;
    std::error_code ec;
    double kml_mb = 0;
    bool failed = false;
    for (int t = 0; t < kTries && !failed; ++t) {
        const perf::Measured kml =
            perf::TimedWithPeak({perf::NavsiftPath(), "-nmea", log.string(), "-kml", "-name", "x"}, "/dev/null", dir);
        kml_mb = fs::file_size(dir / "x.kml", ec) / 1048576.0;
        fs::remove(dir / "x.kml", ec);
        const perf::TreeMeasured trk = perf::TimedWithTreePeak(
            {perf::NavsiftPath(), "-nmea", log.string(), "-trk", "-rtype", "-1"}, "/dev/null", dir, "/dev/null", days > 3);
        // Every try is a first run, as the KML's are: tables left by the
        // try before would be truncated as they are written again, and
        // dropping thirty days of them (16 GB, much of it still on its way
        // to the disk) is the kernel's work, not the analysis'.
        fs::remove_all(dir / "report", ec);
        if (kml.seconds < 0 || trk.seconds < 0 || trk.firstChild.seconds < 0) {
            std::printf("a run on %d day(s) failed (-kml %s, -trk %s)\n", days, kml.seconds < 0 ? "failed" : "ok",
                        trk.seconds < 0 || trk.firstChild.seconds < 0 ? "failed" : "ok");
            failed = true;
            break;
        }
        if (r.kmlSeconds < 0 || kml.seconds < r.kmlSeconds) {
            r.kmlSeconds = kml.seconds;
            r.kmlCpu = kml.cpuSeconds;
        }
        r.kmlPeakMiB = std::max(r.kmlPeakMiB, kml.peakMiB);
        if (r.trkTables < 0 || trk.firstChild.seconds < r.trkTables) {
            r.trkTables = trk.firstChild.seconds;
            r.trk = trk;
        }
        r.trkPeakMiB = std::max(r.trkPeakMiB, trk.rootHwmMiB);
    }
    fs::remove_all(dir, ec);
    if (failed) {
        return std::nullopt;
    }
    std::printf("  -kml: %.2f s (%.2f s of CPU), %.1f MB of KML, %.1f MiB at its peak\n", r.kmlSeconds, r.kmlCpu, kml_mb,
                r.kmlPeakMiB);
    std::printf("  -trk -rtype -1: tables %.2f s (%.2f s of CPU), main process %.1f MiB at its peak; ", r.trkTables,
                r.trk.firstChild.cpuSeconds, r.trkPeakMiB);
    if (r.trk.endedAtFirstChild) {
        std::printf("ended as its chart workbooks began\n");
    } else {
        std::printf("whole run with its chart workbooks %.2f s, %.1f MiB sampled sum at its peak (%d processes)\n",
                    r.trk.seconds, r.trk.treePeakMiB, r.trk.mostProcesses);
    }
    return r;
}

// The goals of one kind of log, `runs` from the day to thirty days.
void Judge(const char* kind, const std::vector<Runs>& runs)
{
    for (const Runs& r : runs) {
        std::printf("-kml on %d day(s) of %s: %.1f MiB at its peak (goal <= %.0f MiB): %s\n", r.days, kind, r.kmlPeakMiB,
                    kGoalMiB, perf::Verdict(r.kmlPeakMiB <= kGoalMiB));
    }
    for (const Runs& r : runs) {
        std::printf("-trk on %d day(s) of %s: main process %.1f MiB at its peak (goal <= %.0f MiB): %s\n", r.days, kind,
                    r.trkPeakMiB, kGoalMiB, perf::Verdict(r.trkPeakMiB <= kGoalMiB));
    }
    const Runs& day = runs.front();
    const Runs& month = runs.back();
    const double kml_ratio = month.kmlSeconds / day.kmlSeconds;
    const double trk_ratio = month.trkTables / day.trkTables;
    // Thirty days write gigabytes: the disk may hold the wall clock back
    // where the processor's time still follows the log (shown beside it).
    std::printf("-kml 30 days / 24 h of %s: %.1fx the processor's time, -trk tables %.1fx (figures, no goal)\n", kind,
                month.kmlCpu / day.kmlCpu, month.trk.firstChild.cpuSeconds / day.trk.firstChild.cpuSeconds);
    std::printf("-kml 30 days / 24 h of %s: %.1fx the time (goal <= 32x): %s\n", kind, kml_ratio,
                perf::Verdict(kml_ratio <= 32));
    std::printf("-trk 30 days / 24 h of %s: %.1fx the tables' time (goal <= 32x): %s\n", kind, trk_ratio,
                perf::Verdict(trk_ratio <= 32));
}

}  // namespace

int main()
{
    // A plain log: a day, three, ten and thirty; with "$PQNVTG": a day, three
    // and thirty. Per log two memory goals, per kind two ratios.
    const std::vector<int> plain_days = {1, 3, 10, 30};
    const std::vector<int> qnv_days = {1, 3, 30};
    perf::DeclareGoals(18);
    const fs::path dir = perf::MakeTempDir("perf_navsift_memory");
    if (dir.empty()) {
        return 1;
    }
    std::vector<Runs> plain, qnv;
    for (const bool with_qnv : {false, true}) {
        for (const int days : with_qnv ? qnv_days : plain_days) {
            const std::optional<Runs> r =
                Measure(dir / ((with_qnv ? "qnv" : "plain") + std::to_string(days)), days, with_qnv);
            if (!r) {
                fs::remove_all(dir);
                return 1;
            }
            (with_qnv ? qnv : plain).push_back(*r);
        }
    }
    fs::remove_all(dir);
    Judge("plain NMEA", plain);
    Judge("NMEA with $PQNVTG", qnv);
    return 0;
}
