#include "analysis/analyses/visibility.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "analysis/core/run_outcome.h"
#include "analysis/core/text_util.h"

namespace navsift {

namespace {

constexpr int32_t kDay = 86400;

// Days since 1980-01-06 of a GPS time (no leap seconds: a day is 86400 s).
int32_t DayOf(int64_t gps_seconds) { return static_cast<int32_t>(gps_seconds / kDay); }

std::string DateText(int32_t day)
{
    CalendarTime when;
    gps_to_calendar(day * kDay, when);
    return Format("%02d/%02d/%04d", when.day, when.month, when.year);
}

}  // namespace

void EphemerisSource::SetFolder(const std::string& rinex_folder)
{
    folder_ = rinex_folder;
    days_.clear();
    missing_.clear();
    told_.clear();
}

EphemerisSource::Day& EphemerisSource::Load(int32_t day)
{
    const auto known = days_.find(day);
    if (known != days_.end()) {
        return known->second;
    }
    // A log is read forward: days well behind it are let go.
    while (days_.size() > 3 && days_.begin()->first < day - 1) {
        days_.erase(days_.begin());
    }
    Day& d = days_[day];
    d.found = ephemeris_table_fill(d.table, day * kDay, folder_, d.reasons);
    return d;
}

void EphemerisSource::OrbitsAt(int32_t gps_seconds, const OrbitElements* (&orbits)[32])
{
    std::fill(std::begin(orbits), std::end(orbits), nullptr);
    CalendarTime when;
    if (gps_seconds <= 0 || gps_to_calendar(gps_seconds, when)) {
        return;  // no real date: no ephemeris to look for
    }
    // The files of the days the fit intervals reach into from this time.
    const Day* days[2] = {&Load(DayOf(static_cast<int64_t>(gps_seconds) - kFitHalfInterval)), nullptr};
    if (DayOf(static_cast<int64_t>(gps_seconds) + kFitHalfInterval) !=
        DayOf(static_cast<int64_t>(gps_seconds) - kFitHalfInterval)) {
        days[1] = &Load(DayOf(static_cast<int64_t>(gps_seconds) + kFitHalfInterval));
    }
    for (int prn = 1; prn <= 32; ++prn) {
        double best = 0;
        for (const Day* d : days) {
            if (d == nullptr || !d->found) {
                continue;
            }
            double distance = 0;
            const OrbitElements* o = d->table.NearestOrbit(gps_seconds, prn, kFitHalfInterval, &distance);
            if (o != nullptr && (orbits[prn - 1] == nullptr || distance < best)) {
                orbits[prn - 1] = o;
                best = distance;
            }
        }
    }
}

void EphemerisSource::NoteUnknown(int32_t gps_seconds, bool none_known)
{
    for (const int64_t reach : {-kFitHalfInterval, 0, kFitHalfInterval}) {
        const int32_t day = DayOf(static_cast<int64_t>(gps_seconds) + reach);
        if (!Load(day).found) {
            missing_.insert(day);
        }
    }
    const int32_t day = DayOf(gps_seconds);
    const Day& d = Load(day);
    if (!none_known || d.found || !told_.insert(day).second) {
        return;
    }
    std::fflush(stdout);
    std::printf("WARNING: RINEX file not found for %s\r\n", DateText(day).c_str());
    std::fflush(stdout);
    for (const std::string& reason : d.reasons) {
        std::fprintf(stderr, "%s\n", reason.c_str());
    }
}

std::string EphemerisSource::Missing() const
{
    std::string out;
    for (const int32_t day : missing_) {
        out += (out.empty() ? "" : ", ") + DateText(day);
    }
    return out;
}

bool EphemerisSource::Holds(int32_t prn) const
{
    return std::any_of(days_.begin(), days_.end(), [prn](const auto& d) { return d.second.table.Count(prn) > 0; });
}

VisibilityCounts& VisibilityCounts::operator+=(const VisibilityCounts& o)
{
    no_time += o.no_time;
    none_known += o.none_known;
    some_unknown += o.some_unknown;
    unknown_prns |= o.unknown_prns;
    return *this;
}

void tell_unknown_visibility(const VisibilityCounts& counts, const EphemerisSource& source, const std::string& label)
{
    const std::string head = label.empty() ? "" : label + ": ";
    if (counts.no_time > 0) {
        std::printf("%s%d epochs without a GPS time (no $PQNVTG, no RMC date and time): their satellite visibility "
                    "is not known\n",
                    head.c_str(), counts.no_time);
    }
    const std::string missing = source.Missing();
    const std::string folder = source.Folder().empty() ? "./" : source.Folder();
    const std::string why =
        missing.empty() ? "" : Format(" (no RINEX navigation file for %s in %s)", missing.c_str(), folder.c_str());
    if (counts.none_known > 0) {
        std::printf("%s%d epochs without satellite visibility: no ephemeris of any satellite within %d h of their "
                    "time%s; written as not known\n",
                    head.c_str(), counts.none_known, kFitHalfInterval / 3600, why.c_str());
    }
    if (counts.some_unknown > 0) {
        std::string prns;
        for (int prn = 1; prn <= 32; ++prn) {
            if (counts.unknown_prns[static_cast<std::size_t>(prn - 1)]) {
                prns += (prns.empty() ? "" : ", ") + std::to_string(prn);
            }
        }
        std::printf("%s%d epochs with satellites not known: no ephemeris of PRN %s within %d h of their time%s; "
                    "those satellites, and the epochs' count of visible ones, written as not known\n",
                    head.c_str(), counts.some_unknown, prns.c_str(), kFitHalfInterval / 3600, why.c_str());
    }
}

int visibility_row(EphemerisSource& source, const ReceiverPosition& receiver, const GpsTime& t,
                   ElevationMarks& elevation, std::string& row)
{
    elevation.fill(kMarkUnknown);
    if (t.week == 0) {
        // Without a time there is no sky to compute: the row says so, one
        // mark per satellite, rather than a time of 0 and no satellite up.
        row = Format("%10s ", "no time");
        for (int prn = 1; prn <= 32; ++prn) {
            row += " -";
        }
        row += "\r\n";
        return kCountUnknown;
    }
    const double whole_tow = std::isfinite(t.tow) && t.tow >= 0 && t.tow < 604800 ? std::trunc(t.tow) : 0;
    const int64_t t64 = static_cast<int64_t>(whole_tow) + static_cast<int64_t>(t.week) * 604800;
    const int32_t seconds = t64 > INT32_MAX ? 0 : static_cast<int32_t>(t64);
    // "%10d " and a mark of each satellite, put in place: a row per epoch.
    char text[16 + 32 * 2 + 2];
    {
        char digits[16];
        const int n = static_cast<int>(std::to_chars(digits, digits + sizeof digits, seconds).ptr - digits);
        const int pad = n < 10 ? 10 - n : 0;
        std::memset(text, ' ', static_cast<std::size_t>(pad));
        std::memcpy(text + pad, digits, static_cast<std::size_t>(n));
        text[pad + n] = ' ';
        row.assign(text, static_cast<std::size_t>(pad + n + 1));
    }
    const bool finite_receiver =
        std::isfinite(receiver.latitude) && std::isfinite(receiver.longitude) && std::isfinite(receiver.height);
    // All the satellites of the epoch go through the orbit together.
    const OrbitElements* orbits[32];
    SatState states[32];
    uint8_t status[32];
    std::fill(status, status + 32, uint8_t{1});
    if (finite_receiver) {
        source.OrbitsAt(seconds, orbits);
        if (std::any_of(std::begin(orbits), std::end(orbits), [](const OrbitElements* o) { return o != nullptr; })) {
            sat_track_states(geodetic_to_ecef(receiver), t, orbits, 32, states, status);
        }
    }
    int count = 0;
    int known = 0;
    char* mark = text;
    for (int prn = 1; prn <= 32; ++prn) {
        const std::size_t k = static_cast<std::size_t>(prn - 1);
        *mark++ = ' ';
        if (status[k] != 0) {
            // No record serves the time, or its orbit cannot be followed:
            // not known, which is not "below the horizon".
            *mark++ = '-';
            continue;
        }
        ++known;
        const SatState& state = states[k];
        const bool visible = state.elevation > 0;
        *mark++ = visible ? '1' : '0';
        elevation[k] = visible ? static_cast<uint8_t>(std::trunc(state.elevation / 100.0 + 0.5)) : 0;
        count += visible ? 1 : 0;
    }
    *mark++ = '\r';
    *mark++ = '\n';
    row.append(text, static_cast<std::size_t>(mark - text));
    // A count is the whole sky's: a satellite of the files left out would
    // make it a number too small.
    for (int prn = 1; prn <= 32 && known > 0; ++prn) {
        if (elevation[static_cast<std::size_t>(prn - 1)] == kMarkUnknown && source.Holds(prn)) {
            known = 0;
        }
    }
    return known > 0 ? count : kCountUnknown;
}

bool VisibilityFile::Open(const std::string& path)
{
    Close();
    good_ = true;
    counts_ = {};
    path_ = path;
    out_ = open_output(path_, "wb");
    return out_ != nullptr;
}

bool VisibilityFile::visibility_open(const std::string& output_folder, const std::string& rinex_folder,
                                     const std::string& file_name)
{
    own_source_.SetFolder(rinex_folder);
    source_ = &own_source_;
    return Open(output_folder + file_name);
}

bool VisibilityFile::visibility_open(const std::string& output_folder, EphemerisSource& shared,
                                     const std::string& file_name)
{
    source_ = &shared;
    return Open(output_folder + file_name);
}

int VisibilityFile::sat_visibility(const ReceiverPosition& receiver, const GpsTime& t, ElevationMarks& elevation)
{
    std::string& row = row_;
    const int count = visibility_row(*source_, receiver, t, elevation, row);
    if (t.week == 0) {
        ++counts_.no_time;
    } else {
        bool some = false, none = true;
        for (std::size_t k = 0; k < elevation.size(); ++k) {
            if (elevation[k] != kMarkUnknown) {
                none = false;
            } else if (source_->Holds(static_cast<int32_t>(k) + 1)) {
                counts_.unknown_prns.set(k);
                some = true;
            }
        }
        if (none || some) {
            counts_.none_known += none ? 1 : 0;
            counts_.some_unknown += none ? 0 : 1;
            const int64_t at = static_cast<int64_t>(t.week) * 604800 + static_cast<int64_t>(std::max(0.0, t.tow));
            source_->NoteUnknown(static_cast<int32_t>(std::min<int64_t>(INT32_MAX, at)), none);
        }
    }
    if (out_ != nullptr && std::fwrite(row.data(), 1, row.size(), out_) != row.size()) {
        good_ = false;
    }
    return count;
}

int VisibilityFile::sat_visibility(const NmeaEpoch& e, ElevationMarks& elevation)
{
    const std::optional<EpochGpsTime> t = epoch_gps_time(e);
    return sat_visibility(ReceiverPosition{e.latitude, e.longitude, e.height},
                          t ? GpsTime{static_cast<uint32_t>(t->week), t->tow} : GpsTime{}, elevation);
}

bool VisibilityFile::HasEphemerides(int32_t gps_seconds)
{
    const OrbitElements* orbits[32];
    source_->OrbitsAt(gps_seconds, orbits);
    return std::any_of(std::begin(orbits), std::end(orbits), [](const OrbitElements* o) { return o != nullptr; });
}

void VisibilityFile::Close()
{
    if (out_ != nullptr) {
        if (std::fclose(out_) != 0) {
            good_ = false;
        }
        out_ = nullptr;
    }
}

void iode_list(int32_t gps_seconds, const std::string& rinex_folder)
{
    CalendarTime when;
    gps_to_calendar(gps_seconds, when);
    std::printf("%02d:%02d:%02d %02d/%02d/%04d\r\n", when.hour, when.minute, when.second, when.day, when.month,
                when.year);
    ephemeris_table table;
    ephemeris_table_load(table, gps_seconds, rinex_folder);
    std::size_t found = 0;
    for (int prn = 1; prn <= 32; ++prn) {
        packed_ephemeris eph;
        if (ephemeris_find(table, static_cast<uint32_t>(gps_seconds), prn, eph) != 0) {
            std::printf("Sat %d Ephemeris not available!\r\n", prn);
            continue;
        }
        ++found;
        const int64_t toe = eph.toe_seconds >= 0 ? static_cast<int64_t>(eph.toe_seconds)
                                                 : static_cast<int64_t>(ephemeris_field(eph, EphField::toe)) * 16;
        const int64_t at = static_cast<int64_t>(ephemeris_field(eph, EphField::week)) * 604800 + toe;
        CalendarTime e;
        gps_to_calendar(at > INT32_MAX ? 0 : static_cast<int32_t>(at), e);
        std::printf("Sat %d IODE: E%u - %02d:%02d:%02d %02d/%02d/%04d\r\n", prn,
                    ephemeris_field(eph, EphField::iode1), e.hour, e.minute, e.second, e.day, e.month, e.year);
    }
    run_produced(found);
    if (found == 0) {
        run_input_lacks(rinex_folder.empty() ? "./" : rinex_folder,
                        Format("no ephemeris of any satellite for %02d/%02d/%04d", when.day, when.month, when.year));
    }
}

int run_ephemeris_dump(const OptionRecord& options)
{
    const std::string text = options.Arg(options.qnveph).value_or("");
    if (text.size() < 2 || !std::isxdigit(static_cast<unsigned char>(text[0])) ||
        !std::isxdigit(static_cast<unsigned char>(text[1]))) {
        run_input_lacks(text, "not a packed ephemeris: it does not begin with a pair of hexadecimal digits");
        return 0;
    }
    ephemeris_dump_hex(text);
    run_produced();
    return 0;
}

int run_iode_listing(const OptionRecord& options)
{
    int32_t seconds = 0;
    const auto text = options.Arg(options.iode);
    if (!text || !Scanner(*text).Int(seconds)) {
        std::fprintf(stderr, "-iode needs a GPS time in seconds\n");
        return 2;
    }
    iode_list(seconds, options.e_folder);
    return 0;
}

int run_visibility_test(const OptionRecord& options)
{
    int week = 0;
    double tow = 0, lat = 0, lon = 0, height = 0;
    if (std::sscanf(options.u_text.c_str(), "%d %lf %lf %lf %lf", &week, &tow, &lat, &lon, &height) != 5) {
        std::fprintf(stderr, "-v needs -u \"week tow latitude longitude height\"\n");
        return 2;
    }
    // The test looks at one fixed moment whatever week and time were given.
    const int32_t fixed = *calendar_to_gps(2008, 6, 30, 10, 0, 0);
    const GpsTime t{static_cast<uint32_t>(fixed / 604800), static_cast<double>(fixed % 604800)};
    VisibilityFile file;
    if (!file.visibility_open("", options.e_folder)) {
        std::fprintf(stderr, "cannot create %s\n", file.Path().c_str());
        return 1;
    }
    if (!file.HasEphemerides(fixed)) {
        // A row of zeros would read as a sky without satellites.
        file.Close();
        run_input_lacks(options.e_folder.empty() ? "./" : options.e_folder,
                        "no usable RINEX navigation file for 30/06/2008");
        return 0;
    }
    ElevationMarks marks;
    file.sat_visibility(ReceiverPosition{lat, lon, height}, t, marks);
    run_produced();
    file.Close();
    if (!file.Good()) {
        std::fprintf(stderr, "cannot write %s\n", file.Path().c_str());
        return 1;
    }
    return 0;
}

}  // namespace navsift
