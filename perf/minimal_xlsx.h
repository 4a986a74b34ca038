#pragma once
// What a minimal writer needs beside libxlsxwriter to write a chart over
// more than 65,535 cells correctly: the library counts a chart cache's
// points in 16 bits, so such a cache is left out of what it writes and put
// into the saved file afterwards, with its true count. And what the
// benchmarks read back of any saved workbook: its chart parts.
#include <xlsxwriter.h>
#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace perf {

namespace zip {

inline uint32_t Get32(const std::string& s, size_t at)
{
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}
inline uint16_t Get16(const std::string& s, size_t at) { return uint16_t(uint8_t(s[at]) | uint8_t(s[at + 1]) << 8); }
inline void Put32(std::string& s, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i) {
        s[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
    }
}

struct Entry {
    std::string name;
    size_t central = 0;  // its record in the central directory
    size_t local = 0;    // its local header
    uint16_t method = 0;
    uint32_t packed = 0, plain = 0;
};

// The entries of a whole zip file held in memory; empty when it is none.
inline std::vector<Entry> Entries(const std::string& file, size_t* directory = nullptr)
{
    std::vector<Entry> list;
    if (file.size() < 22) {
        return list;
    }
    size_t end = file.size() - 22;
    while (end > 0 && Get32(file, end) != 0x06054b50) {
        --end;
    }
    if (Get32(file, end) != 0x06054b50) {
        return list;
    }
    const size_t count = Get16(file, end + 10);
    size_t at = Get32(file, end + 16);
    if (directory != nullptr) {
        *directory = at;
    }
    for (size_t k = 0; k < count && at + 46 <= file.size() && Get32(file, at) == 0x02014b50; ++k) {
        Entry e;
        e.central = at;
        e.method = Get16(file, at + 10);
        e.packed = Get32(file, at + 20);
        e.plain = Get32(file, at + 24);
        e.local = Get32(file, at + 42);
        e.name = file.substr(at + 46, Get16(file, at + 28));
        at += 46 + size_t(Get16(file, at + 28)) + Get16(file, at + 30) + Get16(file, at + 32);
        list.push_back(std::move(e));
    }
    return list;
}

inline size_t DataAt(const std::string& file, const Entry& e)
{
    return e.local + 30 + size_t(Get16(file, e.local + 26)) + Get16(file, e.local + 28);
}

// An entry's bytes as stored before it was packed; empty when it cannot be had.
inline std::string Inflate(const std::string& file, const Entry& e)
{
    const size_t at = DataAt(file, e);
    if (at + e.packed > file.size()) {
        return {};
    }
    if (e.method == 0) {
        return file.substr(at, e.packed);
    }
    std::string out(e.plain, '\0');
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) {
        return {};
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(file.data() + at));
    z.avail_in = e.packed;
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = e.plain;
    const int rc = inflate(&z, Z_FINISH);
    inflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

inline std::string Deflate(const std::string& plain)
{
    std::string out(compressBound(static_cast<uLong>(plain.size())) + 64, '\0');
    z_stream z{};
    // Written once and large: speed over the last bytes.
    if (deflateInit2(&z, Z_BEST_SPEED, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        return {};
    }
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(plain.data()));
    z.avail_in = static_cast<uInt>(plain.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return rc == Z_STREAM_END ? out : std::string();
}

inline bool ReadWhole(const std::string& path, std::string& out)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

}  // namespace zip

// The chart parts of a saved workbook, by name.
inline std::map<std::string, std::string> ChartParts(const std::string& path)
{
    std::map<std::string, std::string> parts;
    std::string file;
    if (!zip::ReadWhole(path, file)) {
        return parts;
    }
    for (const zip::Entry& e : zip::Entries(file)) {
        if (e.name.rfind("xl/charts/chart", 0) == 0) {
            parts[e.name] = zip::Inflate(file, e);
        }
    }
    return parts;
}

// Every point count the chart caches of a saved workbook declare, in order.
inline std::vector<uint64_t> DeclaredCounts(const std::string& path)
{
    std::vector<uint64_t> counts;
    for (const auto& [name, xml] : ChartParts(path)) {
        static const char kTag[] = "<c:ptCount val=\"";
        for (size_t at = xml.find(kTag); at != std::string::npos; at = xml.find(kTag, at + 1)) {
            counts.push_back(std::strtoull(xml.c_str() + at + sizeof kTag - 1, nullptr, 10));
        }
    }
    std::sort(counts.begin(), counts.end());
    return counts;
}

// The caches of more points than the file writer counts, by the reference
// text the chart part holds for them (NaN: a gap, no point).
using LongCaches = std::map<std::string, std::vector<double>>;

// One point of a chart's cache: a number, a text, or a gap (an empty cell,
// a formula's error or empty text), as a viewer that draws from the file
// alone shows the cell.
struct CachePoint {
    enum Kind : uint8_t { Gap, Number, Text } kind = Gap;
    double number = 0;
    std::string text;
};

// Gives a chart reference the cache of its n points (point(k) for the
// k-th, in order) as a correct writer does; a cache of more points than the
// library counts is left to `long_caches` under the reference's text, for
// AddLongCaches once the file is saved (its texts as gaps).
template <class PointAt>
inline void FillCache(lxw_series_range* range, size_t n, const PointAt& point, LongCaches& long_caches)
{
    if (range == nullptr || n == 0) {
        return;
    }
    range->ignore_cache = LXW_TRUE;
    if (n > 0xFFFF) {
        std::string formula;
        if (range->formula != nullptr) {
            formula = range->formula;
        } else {
            char text[LXW_MAX_FORMULA_RANGE_LENGTH];
            lxw_rowcol_to_formula_abs(text, range->sheetname, range->first_row, range->first_col, range->last_row,
                                      range->last_col);
            formula = text;
        }
        std::vector<double>& numbers = long_caches[formula];
        numbers.clear();
        for (size_t k = 0; k < n; ++k) {
            const CachePoint& p = point(k);
            numbers.push_back(p.kind == CachePoint::Number ? p.number : std::nan(""));
        }
        return;
    }
    for (size_t k = 0; k < n; ++k) {
        const CachePoint& p = point(k);
        auto* dp = static_cast<lxw_series_data_point*>(std::calloc(1, sizeof(lxw_series_data_point)));
        if (p.kind == CachePoint::Gap) {
            dp->no_data = LXW_TRUE;
        } else if (p.kind == CachePoint::Text) {
            dp->string = strdup(p.text.c_str());
            dp->is_string = LXW_TRUE;
            range->has_string_cache = LXW_TRUE;
        } else {
            dp->number = p.number;
        }
        STAILQ_INSERT_TAIL(range->data_cache, dp, list_pointers);
    }
    range->num_data_points = static_cast<uint16_t>(n);
}

// Puts every cache of `caches` into the chart parts of the workbook at
// `path`, after its reference; false when the file cannot be read or
// written back.
inline bool AddLongCaches(const std::string& path, const LongCaches& caches)
{
    if (caches.empty()) {
        return true;
    }
    std::string file;
    size_t directory = 0;
    if (!zip::ReadWhole(path, file)) {
        return false;
    }
    const std::vector<zip::Entry> entries = zip::Entries(file, &directory);
    if (entries.empty()) {
        return false;
    }
    std::vector<size_t> starts;
    for (const zip::Entry& e : entries) {
        starts.push_back(e.local);
    }
    starts.push_back(directory);
    std::sort(starts.begin(), starts.end());
    std::string out, central;
    for (const zip::Entry& e : entries) {
        const size_t end = *std::upper_bound(starts.begin(), starts.end(), e.local);
        std::string record = file.substr(e.central, 46 + size_t(zip::Get16(file, e.central + 28)) +
                                                        zip::Get16(file, e.central + 30) +
                                                        zip::Get16(file, e.central + 32));
        zip::Put32(record, 42, static_cast<uint32_t>(out.size()));
        std::string xml;
        bool changed = false;
        if (e.name.rfind("xl/charts/chart", 0) == 0) {
            const std::string plain = zip::Inflate(file, e);
            static const char kRef[] = "<c:f>", kEnd[] = "</c:numRef>";
            size_t from = 0;
            for (size_t at = plain.find(kRef); at != std::string::npos; at = plain.find(kRef, at + 1)) {
                const size_t b = at + sizeof kRef - 1, f_end = plain.find('<', b);
                const auto cache = caches.find(plain.substr(b, f_end - b));
                // Only a reference left without a cache of its own.
                if (cache == caches.end() || plain.compare(f_end, 6, "</c:f>") != 0 ||
                    plain.compare(f_end + 6, sizeof kEnd - 1, kEnd) != 0) {
                    continue;
                }
                const size_t insert = f_end + 6;
                xml.append(plain, from, insert - from);
                from = insert;
                xml += "<c:numCache><c:formatCode>General</c:formatCode><c:ptCount val=\"" +
                       std::to_string(cache->second.size()) + "\"/>";
                char digits[32];
                for (size_t k = 0; k < cache->second.size(); ++k) {
                    if (std::isnan(cache->second[k])) {
                        continue;  // a gap: no point, as for an empty cell
                    }
                    xml += "<c:pt idx=\"";
                    xml += std::to_string(k);
                    xml += "\"><c:v>";
                    const auto [p, ec] = std::to_chars(digits, digits + sizeof digits, cache->second[k]);
                    xml.append(digits, ec == std::errc() ? static_cast<size_t>(p - digits) : 0);
                    xml += "</c:v></c:pt>";
                }
                xml += "</c:numCache>";
                changed = true;
            }
            xml.append(plain, from, std::string::npos);
        }
        if (!changed) {
            out.append(file, e.local, end - e.local);
        } else {
            const std::string packed = zip::Deflate(xml);
            const uint32_t crc = static_cast<uint32_t>(
                crc32(crc32(0, nullptr, 0), reinterpret_cast<const Bytef*>(xml.data()), static_cast<uInt>(xml.size())));
            std::string head = file.substr(e.local, 30 + size_t(zip::Get16(file, e.local + 26)) +
                                                        zip::Get16(file, e.local + 28));
            head[6] = static_cast<char>(head[6] & ~0x08);  // sizes in the header, no descriptor after
            head[8] = 8;
            head[9] = 0;
            zip::Put32(head, 14, crc);
            zip::Put32(head, 18, static_cast<uint32_t>(packed.size()));
            zip::Put32(head, 22, static_cast<uint32_t>(xml.size()));
            record[8] = static_cast<char>(record[8] & ~0x08);
            record[10] = 8;
            record[11] = 0;
            zip::Put32(record, 16, crc);
            zip::Put32(record, 20, static_cast<uint32_t>(packed.size()));
            zip::Put32(record, 24, static_cast<uint32_t>(xml.size()));
            out += head;
            out += packed;
        }
        central += record;
    }
    std::string tail = file.substr(file.size() - 22);
    size_t eocd = file.size() - 22;
    while (eocd > 0 && zip::Get32(file, eocd) != 0x06054b50) {
        --eocd;
    }
    tail = file.substr(eocd, 22);
    zip::Put32(tail, 12, static_cast<uint32_t>(central.size()));
    zip::Put32(tail, 16, static_cast<uint32_t>(out.size()));
    out += central;
    out += tail;
    std::ofstream back(path, std::ios::binary | std::ios::trunc);
    back.write(out.data(), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(back);
}

// A chart reference as a saved chart part writes it: 'sheet'!$A$2:$A$9.
struct ChartRef {
    std::string sheet;
    lxw_row_t row1 = 0, row2 = 0;  // 0-based
    lxw_col_t col1 = 0, col2 = 0;
    std::string text;  // as the part writes it
};

inline bool ParseChartRef(const std::string& text, ChartRef& ref)
{
    const size_t bang = text.rfind('!');
    if (bang == std::string::npos) {
        return false;
    }
    ref.text = text;
    ref.sheet = text.substr(0, bang);
    if (ref.sheet.size() >= 2 && ref.sheet.front() == '\'' && ref.sheet.back() == '\'') {
        std::string unquoted;
        for (size_t i = 1; i + 1 < ref.sheet.size(); ++i) {
            unquoted += ref.sheet[i];
            if (ref.sheet[i] == '\'') {
                ++i;  // a quote doubled inside the name
            }
        }
        ref.sheet = unquoted;
    }
    const std::string area = text.substr(bang + 1);
    auto corner = [](const std::string& a, lxw_row_t& row, lxw_col_t& col) {
        size_t i = 0;
        int c = 0;
        while (i < a.size() && (a[i] == '$' || (a[i] >= 'A' && a[i] <= 'Z'))) {
            if (a[i] != '$') {
                c = c * 26 + (a[i] - 'A' + 1);
            }
            ++i;
        }
        const long r = std::strtol(a.c_str() + i, nullptr, 10);
        if (c == 0 || r < 1) {
            return false;
        }
        row = static_cast<lxw_row_t>(r - 1);
        col = static_cast<lxw_col_t>(c - 1);
        return true;
    };
    const size_t colon = area.find(':');
    if (!corner(area.substr(0, colon), ref.row1, ref.col1)) {
        return false;
    }
    if (colon == std::string::npos) {
        ref.row2 = ref.row1;
        ref.col2 = ref.col1;
        return true;
    }
    return corner(area.substr(colon + 1), ref.row2, ref.col2);
}

// One series of a saved chart: its name (a literal, or a reference) and
// the references of its x and y values.
struct SavedChartSeries {
    std::string name;
    ChartRef nameRef, x, y;
    bool nameIsRef = false;
};

// The series of every chart part of a saved workbook, chart by chart.
inline std::vector<std::vector<SavedChartSeries>> SavedChartSeriesOf(const std::string& path)
{
    std::vector<std::vector<SavedChartSeries>> charts;
    auto inner = [](const std::string& xml, size_t from, size_t to, const char* open, const char* close) {
        const size_t a = xml.find(open, from);
        if (a == std::string::npos || a >= to) {
            return std::string();
        }
        const size_t b = xml.find(close, a);
        return b == std::string::npos ? std::string() : xml.substr(a + std::strlen(open), b - a - std::strlen(open));
    };
    for (const auto& [name, xml] : ChartParts(path)) {
        std::vector<SavedChartSeries>& series = charts.emplace_back();
        for (size_t at = xml.find("<c:ser>"); at != std::string::npos; at = xml.find("<c:ser>", at + 1)) {
            const size_t end = xml.find("</c:ser>", at);
            SavedChartSeries s;
            const size_t tx = xml.find("<c:tx>", at);
            if (tx != std::string::npos && tx < end) {
                const std::string f = inner(xml, tx, end, "<c:f>", "</c:f>");
                s.nameIsRef = !f.empty() && ParseChartRef(f, s.nameRef);
                if (!s.nameIsRef) {
                    s.name = inner(xml, tx, end, "<c:v>", "</c:v>");
                }
            }
            const size_t xv = xml.find("<c:xVal>", at), yv = xml.find("<c:yVal>", at);
            if (xv < end) {
                ParseChartRef(inner(xml, xv, end, "<c:f>", "</c:f>"), s.x);
            }
            if (yv < end) {
                ParseChartRef(inner(xml, yv, end, "<c:f>", "</c:f>"), s.y);
            }
            series.push_back(std::move(s));
        }
    }
    return charts;
}

// The minimal writer of a table's chart workbook: the comma-separated table
// at `table` as one sheet of its cells (numbers as numbers, other fields as
// text), and the scatter charts whose series the saved workbook `charts_of`
// holds, each on a chart sheet, their caches from the table's cells, all
// straight through libxlsxwriter into `out`. False, said on stderr, when
// the table or the charts cannot be read or the file cannot be written: a
// workbook without them would time nothing.
inline bool WriteTableCharts(const std::string& table, const std::string& charts_of, const std::string& out)
{
    const std::vector<std::vector<SavedChartSeries>> charts = SavedChartSeriesOf(charts_of);
    if (charts.empty()) {
        std::fprintf(stderr, "minimal writer: no charts in %s\n", charts_of.c_str());
        return false;
    }
    std::FILE* in = std::fopen(table.c_str(), "rb");
    if (in == nullptr) {
        std::fprintf(stderr, "minimal writer: cannot read %s\n", table.c_str());
        return false;
    }
    // The cells of the charted columns are kept for the caches.
    std::map<lxw_col_t, std::vector<CachePoint>> kept;
    for (const auto& chart : charts) {
        for (const SavedChartSeries& s : chart) {
            for (const ChartRef* r : {&s.x, &s.y, &s.nameRef}) {
                for (lxw_col_t c = r->col1; c <= r->col2 && !r->text.empty(); ++c) {
                    kept[c];
                }
            }
        }
    }
    std::string sheet = table.substr(table.find_last_of('/') + 1);
    sheet = sheet.substr(0, sheet.rfind('.'));
    lxw_workbook_options opt{};
    opt.constant_memory = LXW_TRUE;
    lxw_workbook* wb = workbook_new_opt(out.c_str(), &opt);
    if (wb == nullptr) {
        std::fclose(in);
        return false;
    }
    lxw_worksheet* ws = workbook_add_worksheet(wb, sheet.c_str());
    std::string line;
    lxw_row_t row = 0;
    for (int ch = 0; ch != EOF;) {
        line.clear();
        while ((ch = std::fgetc(in)) != EOF && ch != '\n') {
            if (ch != '\r') {
                line += static_cast<char>(ch);
            }
        }
        if (line.empty() && ch == EOF) {
            break;
        }
        lxw_col_t col = 0;
        for (size_t from = 0;; ++col) {
            const size_t comma = line.find(',', from);
            std::string field = line.substr(from, comma == std::string::npos ? std::string::npos : comma - from);
            field.erase(0, field.find_first_not_of(' '));
            field.erase(field.find_last_not_of(' ') + 1);
            CachePoint p;
            char* end = nullptr;
            const double x = std::strtod(field.c_str(), &end);
            if (!field.empty() && end != nullptr && *end == '\0') {
                worksheet_write_number(ws, row, col, x, nullptr);
                p.kind = CachePoint::Number;
                p.number = x;
            } else if (!field.empty()) {
                worksheet_write_string(ws, row, col, field.c_str(), nullptr);
                p.kind = CachePoint::Text;
                p.text = field;
            }
            const auto k = kept.find(col);
            if (k != kept.end()) {
                k->second.resize(row);
                k->second.push_back(std::move(p));
            }
            if (comma == std::string::npos) {
                break;
            }
            from = comma + 1;
        }
        ++row;
    }
    std::fclose(in);
    LongCaches long_caches;
    auto fill = [&](lxw_series_range* range, const ChartRef& r) {
        const std::vector<CachePoint>& cells = kept[r.col1];
        static const CachePoint gap;
        FillCache(range, r.row2 - r.row1 + 1,
                  [&](size_t k) -> const CachePoint& {
                      const size_t at = r.row1 + k;
                      return at < cells.size() ? cells[at] : gap;
                  },
                  long_caches);
    };
    int number = 0;
    for (const auto& chart : charts) {
        lxw_chart* c = workbook_add_chart(wb, LXW_CHART_SCATTER);
        lxw_chartsheet* cs = workbook_add_chartsheet(wb, ("Chart" + std::to_string(++number)).c_str());
        for (const SavedChartSeries& s : chart) {
            lxw_chart_series* ser = chart_add_series(c, ("=" + s.x.text).c_str(), ("=" + s.y.text).c_str());
            if (ser == nullptr) {
                continue;
            }
            fill(ser->categories, s.x);
            fill(ser->values, s.y);
            if (s.nameIsRef) {
                chart_series_set_name_range(ser, sheet.c_str(), s.nameRef.row1, s.nameRef.col1);
                fill(ser->title.range, s.nameRef);
            } else if (!s.name.empty()) {
                chart_series_set_name(ser, s.name.c_str());
            }
        }
        chartsheet_set_chart(cs, c);
    }
    if (workbook_close(wb) != LXW_NO_ERROR || !AddLongCaches(out, long_caches)) {
        std::fprintf(stderr, "minimal writer: cannot write %s\n", out.c_str());
        return false;
    }
    return true;
}

}  // namespace perf
