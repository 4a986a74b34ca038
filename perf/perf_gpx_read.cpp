// A 100 MB GPX 1.1 file with its waypoints first and the track after them,
// turned into KML by navsift and, in the same run, by gpsbabel doing the
// same work: the track's points as placemarks and its path (the waypoints,
// which navsift does not draw, taken out of gpsbabel's document). Goals:
// navsift no slower than gpsbabel (reading is linear in the file's size),
// and at most 40 MiB at its peak (the peak resident size of its process),
// each with the same places in both documents.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "perf/kml_places.h"
#include "perf/perf_process.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTarget = 100u << 20;
constexpr double kGoalMiB = 40.0;

std::string Time(int second)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "2008-06-%02dT%02d:%02d:%02dZ", 28 + second / 86400, second / 3600 % 24,
                  second / 60 % 60, second % 60);
    return buf;
}

// Waypoints make up the first half of the file, one to a few lines each as
// writers lay them out; the track points of a day's drive follow.
std::string LargeGpx(int& waypoints, int& track_points)
{
    std::string gpx;
    gpx.reserve(kTarget + (1u << 20));
    gpx += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"lab\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n";
    char buf[256];
    waypoints = 0;
    while (gpx.size() < kTarget / 2) {
        const int k = waypoints++;
        std::snprintf(buf, sizeof buf,
                      "<wpt lat=\"%.6f\" lon=\"%.6f\">\n  <ele>%.1f</ele>\n  <time>%s</time>\n  <name>WP%06d</name>\n"
                      "  <sym>Flag</sym>\n</wpt>\n",
                      47.0 + (k % 1000) * 1e-3, 11.0 + (k / 1000) * 1e-3, 500.0 + k % 300, Time(k % 86400).c_str(), k);
        gpx += buf;
    }
    gpx += "<trk>\n<name>drive</name>\n<trkseg>\n";
    track_points = 0;
    while (gpx.size() < kTarget) {
        const int k = track_points++;
        const double lat = 48.1173 + 0.05 * std::sin(k / 20000.0);
        const double lon = 11.5167 + 0.05 * std::cos(k / 20000.0);
        std::snprintf(buf, sizeof buf, "<trkpt lat=\"%.6f\" lon=\"%.6f\">\n  <ele>%.1f</ele>\n  <time>%s</time>\n</trkpt>\n",
                      lat, lon, 545.0 + (k % 100) * 0.1, Time(k % (3 * 86400)).c_str());
        gpx += buf;
    }
    gpx += "</trkseg>\n</trk>\n</gpx>\n";
    return gpx;
}

}  // namespace

int main()
{
    perf::DeclareGoals(2);
    const fs::path dir = perf::MakeTempDir("perf_gpx");
    if (dir.empty()) {
        return 1;
    }
    const fs::path gpx = dir / "drive.gpx";
    {
        int waypoints = 0, track_points = 0;
        const std::string text = LargeGpx(waypoints, track_points);
        std::ofstream(gpx, std::ios::binary) << text;
        std::printf("GPX: %d waypoints first, then %d track points, %.1f MB\n", waypoints, track_points,
                    text.size() / 1048576.0);
    }
    // Best of two runs each, so that a cold cache favours neither; the
    // larger peak of each.
    double navsift = 1e9, gpsbabel = 1e9, navsift_peak = 0, gpsbabel_peak = 0;
    for (int k = 0; k < 2; ++k) {
        const perf::Measured a =
            perf::TimedWithPeak({perf::NavsiftPath(), "-gpx", gpx.string(), "-name", "x"}, "/dev/null", dir);
        const perf::Measured b =
            perf::TimedWithPeak({"gpsbabel", "-i", "gpx", "-f", gpx.string(), "-x", "nuketypes,waypoints", "-o",
                                 "kml,points=1,lines=1", "-F", (dir / "babel.kml").string()},
                                "/dev/null", dir);
        if (a.seconds < 0 || b.seconds < 0) {
            std::printf("a run failed (navsift %s, gpsbabel %s)\n", a.seconds < 0 ? "failed" : "ok",
                        b.seconds < 0 ? "failed" : "ok");
            fs::remove_all(dir);
            return 1;
        }
        navsift = std::min(navsift, a.seconds);
        gpsbabel = std::min(gpsbabel, b.seconds);
        navsift_peak = std::max(navsift_peak, a.peakMiB);
        gpsbabel_peak = std::max(gpsbabel_peak, b.peakMiB);
    }
    const std::set<std::string> ours = perf::PlacesOf(dir / "x.kml"), theirs = perf::PlacesOf(dir / "babel.kml");
    const bool same = !ours.empty() && ours == theirs;
    std::printf("navsift -gpx FILE -name x: %.3f s, %.1f MiB at its peak (%.1f MB of KML, %zu places)\n", navsift,
                navsift_peak, fs::file_size(dir / "x.kml") / 1048576.0, ours.size());
    std::printf("gpsbabel -i gpx -x nuketypes,waypoints -o kml,points=1,lines=1: %.3f s, %.1f MiB at its peak "
                "(%.1f MB of KML, %zu places)\n",
                gpsbabel, gpsbabel_peak, fs::file_size(dir / "babel.kml") / 1048576.0, theirs.size());
    std::printf("the same places in both: %s\n", same ? "yes" : "NO");
    std::printf("navsift / gpsbabel: %.2f (goal: at most 1, the same places): %s\n", navsift / gpsbabel,
                perf::Verdict(same && navsift <= gpsbabel));
    std::printf("navsift's peak: %.1f MiB (goal <= %.0f MiB, the same places): %s\n", navsift_peak, kGoalMiB,
                perf::Verdict(same && navsift_peak <= kGoalMiB));
    fs::remove_all(dir);
    return 0;
}
