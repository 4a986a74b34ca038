#pragma once
// Which GPS satellites stand above a receiver's horizon at a time, by the
// broadcast ephemerides of that day: one row per epoch in
// "sat_visibility.txt", and the per-satellite elevations for the analyses.
// Also the "-qnveph", "-iode" and "-v" analyses.
#include <array>
#include <bitset>
#include <cstdint>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "analysis/analyses/orbit.h"
#include "analysis/analyses/rinex_nav.h"
#include "analysis/core/gps_time.h"
#include "analysis/core/nmea_epoch.h"
#include "analysis/core/options.h"

namespace navsift {

// Elevation marks of PRN 1..32 (whole degrees, 0 when not visible,
// kMarkUnknown when it could not be computed).
using ElevationMarks = std::array<uint8_t, 32>;
// The mark of a satellite whose visibility is not known: no usable
// ephemeris serves the time, or the epoch told no time.
constexpr uint8_t kMarkUnknown = 0xFF;
// Whether a mark says the satellite stands above the horizon.
inline bool MarkedVisible(uint8_t mark) { return mark != 0 && mark != kMarkUnknown; }
// The mark as the tables write it: -1 for not known.
inline int32_t MarkValue(uint8_t mark) { return mark == kMarkUnknown ? -1 : mark; }

// A broadcast ephemeris serves its fit interval, this long on either side of
// its reference time, as receivers use it.
constexpr int32_t kFitHalfInterval = 7200;

// The ephemerides of the RINEX folder, a day's file at a time: a time is
// served by the record nearest to it within its fit interval, whichever
// day's file holds it, so the seconds past GPS midnight of a day's log run
// on the day's own file and a satellite's first hours on its first record
// or the day before's last.
class EphemerisSource {
public:
    void SetFolder(const std::string& rinex_folder);
    const std::string& Folder() const { return folder_; }
    // The orbit of each of PRN 1..32 at `gps_seconds`; null where no usable
    // record serves it.
    void OrbitsAt(int32_t gps_seconds, const OrbitElements* (&orbits)[32]);
    // Satellites unknown at `gps_seconds`: the days its fit intervals reach
    // whose file is missing are kept for Missing(); with `none_known` (no
    // satellite at all), a missing file of its own day is said once
    // ("WARNING: RINEX file not found ..." and why no file would do).
    void NoteUnknown(int32_t gps_seconds, bool none_known);
    // The days noted, "dd/mm/yyyy, ...": empty when none.
    std::string Missing() const;
    // Whether a file read so far holds a record of `prn` (a satellite none
    // holds is no part of the constellation those days).
    bool Holds(int32_t prn) const;
    void Forget() { days_.clear(); }

private:
    struct Day {
        bool found = false;
        ephemeris_table table;
        std::vector<std::string> reasons;  // why no file would do
    };
    Day& Load(int32_t day);  // days since 1980-01-06

    std::string folder_;
    std::map<int32_t, Day> days_;
    std::set<int32_t> missing_, told_;
};

// What could not be computed over a run's visibility rows.
struct VisibilityCounts {
    int no_time = 0;       // epochs that told no time
    int none_known = 0;    // epochs with a time and no ephemeris of any satellite
    int some_unknown = 0;  // epochs with some satellites of the files' unknown
    std::bitset<32> unknown_prns;  // those satellites (bit PRN - 1)
    VisibilityCounts& operator+=(const VisibilityCounts& o);
};

// Says on the console, once for a run, how many epochs' visibility was not
// known and why ("LABEL: " before each line when `label` is given).
void tell_unknown_visibility(const VisibilityCounts& counts, const EphemerisSource& source,
                             const std::string& label = "");

class VisibilityFile {
public:
    VisibilityFile() = default;
    VisibilityFile(const VisibilityFile&) = delete;
    VisibilityFile& operator=(const VisibilityFile&) = delete;
    ~VisibilityFile() { Close(); }

    // Creates `output_folder` + `file_name` ("sat_visibility.txt" unless a
    // caller keeps one file per power level); false when it cannot. With
    // `shared`, the ephemerides are those of a source the caller keeps over
    // many files (loaded, and a missing day told, once a run).
    bool visibility_open(const std::string& output_folder, const std::string& rinex_folder,
                         const std::string& file_name = "sat_visibility.txt");
    bool visibility_open(const std::string& output_folder, EphemerisSource& shared,
                         const std::string& file_name = "sat_visibility.txt");
    // Writes one row and returns how many satellites stand above the
    // horizon; kCountUnknown when that is not known: the epoch told no time
    // (a time of week 0), or a satellite of the files is not served.
    int sat_visibility(const ReceiverPosition& receiver, const GpsTime& t, ElevationMarks& elevation);
    // The same at the epoch's position and GPS time (epoch_gps_time: its
    // "$PQNVTG", else its RMC).
    int sat_visibility(const NmeaEpoch& e, ElevationMarks& elevation);
    // Rows written for epochs that told no time.
    int NoTimeRows() const { return counts_.no_time; }
    const VisibilityCounts& Counts() const { return counts_; }
    const EphemerisSource& Source() const { return *source_; }
    void Close();
    // Whether any ephemeris of the RINEX folder serves `gps_seconds`.
    bool HasEphemerides(int32_t gps_seconds);
    const std::string& Path() const { return path_; }
    // False once a write has failed.
    bool Good() const { return good_; }

private:
    bool Open(const std::string& path);

    std::FILE* out_ = nullptr;
    std::string path_;
    bool good_ = true;
    VisibilityCounts counts_;
    EphemerisSource own_source_;
    EphemerisSource* source_ = &own_source_;
    std::string row_;  // the row being written, its buffer kept from row to row
};

// The visibility of one epoch without a file: the row's text (77 bytes) and
// the count; for week 0 (no time) a row that says so and kCountUnknown. A
// satellite that no usable ephemeris serves is marked " -" in the row and
// kMarkUnknown in `elevation`; when the source's files hold a record of it
// (it is part of the sky), the count is kCountUnknown too.
int visibility_row(EphemerisSource& source, const ReceiverPosition& receiver, const GpsTime& t,
                   ElevationMarks& elevation, std::string& row);

// "-iode": the ephemeris of every satellite at `gps_seconds`.
void iode_list(int32_t gps_seconds, const std::string& rinex_folder);

int run_ephemeris_dump(const OptionRecord& options);
int run_iode_listing(const OptionRecord& options);
int run_visibility_test(const OptionRecord& options);

}  // namespace navsift
