// The tracking analysis' rows carry the digits the C library's printf gives
// ("%12.6f", "%10d", ...): Matlab scripts and stored tables read them. The
// rows are written without printf, so they are held against it here over
// values of every size, near ties and values that are no numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <array>
#include <cstring>
#include <limits>
#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "analysis/analyses/tracking_tables.h"
#include "analysis/core/nmea_epoch.h"
#include "analysis/core/text_util.h"
#include "tests/analysis/navsift_harness.h"

namespace navsift_test {
namespace {

using namespace navsift;

std::string Printf(const char* fmt, int width, int precision, double v)
{
    char text[512];
    std::snprintf(text, sizeof text, fmt, width, precision, v);
    return text;
}

// "%*.*f", with "NaN" for a value that is not a number.
std::string Real(double v, int width, int precision)
{
    if (std::isnan(v)) {
        return std::string(width > 3 ? static_cast<std::size_t>(width - 3) : 0, ' ') + "NaN";
    }
    return Printf("%*.*f", width, precision, v);
}

std::string Int(int64_t v, int width)
{
    char text[64];
    std::snprintf(text, sizeof text, "%*lld", width, static_cast<long long>(v));
    return text;
}

// Values a log or a garbled field may give: plain ones, ones with few
// decimals and a trace of binary error, exact and near ties of every
// precision written, signed zeros and tiny negatives, huge ones, infinities.
std::vector<double> Values(std::mt19937_64& rng, std::size_t n)
{
    std::vector<double> out = {0.0,
                               -0.0,
                               -1e-9,
                               -0.0004,
                               -0.0005,
                               0.0005,
                               0.0015,
                               1.0625,
                               2.5,
                               -2.5,
                               0.5,
                               1e-7,
                               0.0000005,
                               0.0000015,
                               999.9995,
                               999999.9999995,
                               48.1173,
                               -11.516666666666667,
                               1099511.6277755,
                               1099511627775.5,
                               1e12,
                               1e15,
                               -1e300,
                               std::numeric_limits<double>::max(),
                               std::numeric_limits<double>::min(),
                               std::numeric_limits<double>::denorm_min(),
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::nan("")};
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_int_distribution<int> exponent(-12, 16);
    std::uniform_int_distribution<int> decimals(0, 7);
    std::uniform_int_distribution<int64_t> whole(-2000000000, 2000000000);
    std::uniform_int_distribution<int> ulps(-3, 3);
    while (out.size() < n) {
        switch (out.size() % 4) {
        case 0: out.push_back(unit(rng) * std::pow(10.0, exponent(rng))); break;
        case 1: {
            // A decimal value as a reader makes it, k / 10^d.
            out.push_back(static_cast<double>(whole(rng)) / std::pow(10.0, decimals(rng)));
            break;
        }
        case 2: {
            // Halfway between two printed values, and a few units of the
            // last place either side of it.
            const int d = decimals(rng) % 7;
            double v = (static_cast<double>(whole(rng) / 1000) + 0.5) / std::pow(10.0, d);
            for (int k = ulps(rng); k != 0; k += k > 0 ? -1 : 1) {
                v = std::nextafter(v, k > 0 ? INFINITY : -INFINITY);
            }
            out.push_back(v);
            break;
        }
        default: out.push_back(unit(rng) * 1e6); break;
        }
    }
    return out;
}

TEST(TrackingRows, GlobalInfoRowsGivePrintfsDigitsForEveryValue)
{
    std::mt19937_64 rng(20080630);
    const std::vector<double> values = Values(rng, 60000);
    std::uniform_int_distribution<int32_t> count(-5, 40);
    for (std::size_t k = 0; k < values.size(); ++k) {
        // Each column gets another value of the list.
        const auto v = [&](std::size_t column) { return values[(k + 7919 * column) % values.size()]; };
        NmeaEpoch e;
        e.flags = kHasVTG;
        e.gga_valid = 1;
        e.gga_count = static_cast<int32_t>(k);
        e.tg_gap = count(rng);
        e.latitude = v(1);
        e.longitude = v(2);
        e.height = v(3);
        e.fix_quality = count(rng) & 1;
        e.pdop = v(4);
        e.hdop = v(5);
        e.vdop = v(6);
        e.sats_used = count(rng);
        e.sats_visible = count(rng);
        e.SetVtgMotion(v(7), 0);
        e.tg_nco = v(8);
        e.cn0_avg = v(9);
        e.cn0_max = v(10);
        e.cn0_min = v(0);
        const double speed = e.SpeedMs();
        const int32_t fix_status = e.fix_quality != 0 ? 3 : 1;

        std::string txt = Int(e.gga_count, 10) + " " + Int(0, 12) + " " + Int(e.tg_gap, 12) + " " +
                          Real(e.latitude, 12, 6) + " " + Real(e.longitude, 12, 6) + " " + Real(e.height, 12, 3) +
                          " " + Int(e.fix_quality, 10) + " " + Int(fix_status, 10);
        for (const double d : {e.pdop, e.hdop, e.vdop}) {
            txt += " " + Real(d, 10, 3);
        }
        txt += " " + Int(e.sats_used, 10) + " " + Int(0, 10) + " " +
               (e.sats_visible == kCountUnknown ? Real(NAN, 10, 0) : Int(e.sats_visible, 10));
        for (const double d : {speed, e.tg_nco, e.cn0_avg, e.cn0_max, e.cn0_min}) {
            txt += " " + Real(d, 10, 3);
        }
        txt += "\r\n";
        ASSERT_EQ(global_info_txt_row(e), txt) << "values " << e.latitude << " " << e.longitude << " " << e.height;

        const auto real = [](double d) { return Real(d, 0, 6); };
        std::string csv = Int(e.gga_count, 0) + ",0," + Int(e.tg_gap, 0) + "," + real(e.latitude) + "," +
                          real(e.longitude) + "," + real(e.height) + "," + Int(e.fix_quality, 0) + "," +
                          Int(fix_status, 0) + "," + real(e.pdop) + "," + real(e.hdop) + "," + real(e.vdop) + "," +
                          Int(e.sats_used, 0) + ",0," +
                          (e.sats_visible == kCountUnknown ? "" : Int(e.sats_visible, 0)) + "," +
                          (std::isnan(speed) ? "" : real(speed)) + "," + real(e.tg_nco) + "," + real(e.cn0_avg) +
                          "," + real(e.cn0_max) + "," + real(e.cn0_min) + "\r\n";
        ASSERT_EQ(global_info_csv_row(e), csv) << "values " << e.latitude << " " << e.longitude << " " << e.height;
    }
}

TEST(TrackingRows, SatelliteRowsGivePrintfsColumnsForEveryValue)
{
    std::mt19937_64 rng(1486);
    std::uniform_int_distribution<int> pick(0, 9);
    std::uniform_int_distribution<int32_t> any(std::numeric_limits<int32_t>::min(),
                                               std::numeric_limits<int32_t>::max());
    std::uniform_int_distribution<int32_t> small(-100, 400);
    const auto value = [&]() -> int32_t {
        switch (pick(rng)) {
        case 0: return std::numeric_limits<int32_t>::min();
        case 1: return std::numeric_limits<int32_t>::max();
        case 2: return any(rng);
        default: return small(rng);
        }
    };
    const double frequencies[] = {0, 1234.9, -1234.9, 4e9, -4e9, NAN, 1575420000.5};
    for (int round = 0; round < 2000; ++round) {
        const bool from_ts = round % 2 == 1;
        NmeaEpoch e;
        e.gps_time = value();
        e.sats_visible = round % 5 == 0 ? kCountUnknown : 3;
        ElevationMarks marks{};
        for (int k = 0; k < kMaxPrn; ++k) {
            marks[static_cast<std::size_t>(k)] = static_cast<uint8_t>(value());
            GsvSatellite& g = e.gsv[static_cast<std::size_t>(k)];
            g.valid = pick(rng) < 7 ? 1 : 0;
            g.cn0 = value();
            g.elevation = value();
            g.azimuth = value();
            TrackerChannel& c = e.ts[static_cast<std::size_t>(k)];
            c.valid = pick(rng) < 7 ? 1 : 0;
            c.cn0 = value();
            c.timer_ms = value();
            c.frequency = frequencies[static_cast<std::size_t>(pick(rng)) % std::size(frequencies)];
        }
        SatRows rows;
        format_sat_rows(e, marks, from_ts, rows);
        for (int k = 0; k < kMaxPrn; ++k) {
            const GsvSatellite& g = e.gsv[static_cast<std::size_t>(k)];
            const TrackerChannel& c = e.ts[static_cast<std::size_t>(k)];
            const uint8_t m = marks[static_cast<std::size_t>(k)];
            const int32_t mark = e.sats_visible == kCountUnknown || m == kMarkUnknown ? -1 : m;
            std::string expected;
            const bool written = from_ts ? c.valid != 0 : g.valid != 0 && g.cn0 > 0;
            if (written) {
                int32_t frequency = 0;
                if (from_ts && !std::isnan(c.frequency)) {
                    frequency = c.frequency >= 2147483647.0    ? std::numeric_limits<int32_t>::max()
                                : c.frequency <= -2147483648.0 ? std::numeric_limits<int32_t>::min()
                                                               : static_cast<int32_t>(c.frequency);
                }
                char text[256];
                std::snprintf(text, sizeof text, "%12d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d\r\n",
                              e.gps_time, k + 1, 10, from_ts ? c.timer_ms / 1000 : 0, frequency, 0, 0, 0, 0,
                              from_ts ? c.cn0 : g.cn0, g.elevation, g.azimuth, mark);
                expected = text;
            }
            ASSERT_EQ(rows.row[static_cast<std::size_t>(k)], expected) << "PRN " << k + 1 << " round " << round;
        }
    }
}

TEST(TrackingRows, TheRawRecordIsLittleEndianAtItsOffsets)
{
    NmeaEpoch e;
    e.flags = kHasGGA | kHasRMC;
    e.gps_time = -123456789;
    e.latitude = -48.1173;
    e.gsv[31].azimuth = 0x01020304;
    e.ts[31].frequency = 1575420000.25;
    e.gga_altitude = 545.4;
    unsigned char record[kRawEpochSize];
    std::memset(record, 0xAA, sizeof record);
    pack_epoch_record(e, record);
    const auto i32 = [&](std::size_t at) {
        uint32_t u = 0;
        for (int k = 3; k >= 0; --k) {
            u = (u << 8) | record[at + static_cast<std::size_t>(k)];
        }
        return static_cast<int32_t>(u);
    };
    const auto f64 = [&](std::size_t at) {
        uint64_t u = 0;
        for (int k = 7; k >= 0; --k) {
            u = (u << 8) | record[at + static_cast<std::size_t>(k)];
        }
        double d = 0;
        std::memcpy(&d, &u, sizeof d);
        return d;
    };
    EXPECT_EQ(i32(0), static_cast<int32_t>(kHasGGA | kHasRMC));
    EXPECT_EQ(i32(4), -123456789);
    EXPECT_EQ(f64(32), -48.1173);
    EXPECT_EQ(i32(504 + 20 * 31 + 12), 0x01020304);
    EXPECT_EQ(f64(1144 + 32 * 31 + 8), 1575420000.25);
    EXPECT_EQ(f64(2248), 545.4);
    // The gaps between fields are zeros, not what the buffer held.
    EXPECT_EQ(i32(116), 0);
    EXPECT_EQ(record[2242], 0);
    EXPECT_EQ(record[2247], 0);
}


// The CN0 list reads the satellite tables back, which another program or a
// hand may have edited: a row counts when the field scanner reads 13
// numbers from it, and its CN0 is what the scanner reads, whatever the
// blanks, signs, overlong digits or damage in it.
TEST(TrackingRows, TheCn0ListReadsEveryRowAsTheFieldScannerDoes)
{
    std::mt19937_64 rng(300608);
    std::uniform_int_distribution<int> pick(0, 15);
    std::uniform_int_distribution<int32_t> cn0(-70, 70);
    std::string rows, expected;
    std::array<int64_t, 60> bins{};
    for (int k = 0; k < 5000; ++k) {
        char line[256];
        std::snprintf(line, sizeof line, "%12d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d,%10d\r\n",
                      898855200 + k, 7, 10, 0, 0, 0, 0, 0, 0, cn0(rng), 45, 180, 1);
        std::string row = line;
        const std::size_t cn0_at = 12 + 8 * 11 + 1;  // the CN0 column's first character
        switch (pick(rng)) {
        case 0: row.replace(cn0_at, 10, "      +" + std::to_string(k % 100)); break;
        case 1: row.replace(cn0_at, 10, "\t\t  " + std::to_string(k % 90 - 10)); break;
        case 2: row.replace(cn0_at, 10, "9999999999"); break;         // past the 32-bit range
        case 3: row.replace(cn0_at, 10, "12345678901"); break;        // wider than its column
        case 11: row.replace(cn0_at, 10, "   4294967338"); break;     // blanks, then a full column
        case 12: row.replace(cn0_at, 10, "+000000042"); break;
        case 4: row.replace(cn0_at, 10, "      4x2"); break;
        case 5: row.replace(cn0_at, 10, "         -"); break;
        case 6: row.replace(0, 12, "1234567890123"); break;  // wider than its column
        case 7: row.replace(cn0_at - 1, 1, ";"); break;
        case 8: row.replace(cn0_at, 10, "  " + std::to_string(k % 60) + " "); break;
        case 9: row.insert(0, "  \v "); break;
        case 10: row.replace(cn0_at, 10, " 0000000042"); break;
        default: break;
        }
        rows += row;
        // What the scanner reads.
        Scanner sc(row);
        int32_t v[13] = {};
        bool whole = sc.Int(v[0], 12);
        for (int c = 1; c < 13 && whole; ++c) {
            whole = sc.Literal(',') && sc.Int(v[c], 10);
        }
        if (whole) {
            expected += "7," + std::to_string(v[9]) + "\r\n";
            if (v[9] >= 0) {
                ++bins[static_cast<std::size_t>(std::min(v[9], 59))];
            }
        }
    }
    ScratchDir dir;
    WriteFile(dir / "sat07.csv", rows);
    testing::internal::CaptureStdout();
    const int status = cn0_analysis(dir.path().string() + "/", false);
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(status, 0);
    const std::string list = ReadFile(dir / "sat_cn0.csv");
    const std::string before = "1,0\r\n2,0\r\n3,0\r\n4,0\r\n5,0\r\n6,0\r\n";
    ASSERT_GT(list.size(), before.size() + expected.size());
    EXPECT_EQ(list.substr(0, before.size() + expected.size()), before + expected);
    EXPECT_EQ(list.substr(before.size() + expected.size(), 5), "8,0\r\n");
    // The matrix's column of PRN 7 holds the same counts, bin by bin.
    const std::string matrix = ReadFile(dir / "sat_cn0_matrix.csv");
    std::size_t at = matrix.find("\r\n") + 2;
    for (int bin = 0; bin < 60; ++bin) {
        const std::size_t end = matrix.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        std::string_view line(matrix.data() + at, end - at);
        for (int comma = 0; comma < 7; ++comma) {
            line.remove_prefix(line.find(',') + 1);
        }
        EXPECT_EQ(std::string(line.substr(0, line.find(','))), std::to_string(bins[static_cast<std::size_t>(bin)]))
            << "bin " << bin;
        at = end + 2;
    }
}

}  // namespace
}  // namespace navsift_test
