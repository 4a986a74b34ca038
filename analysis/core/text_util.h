#pragma once
// Small text helpers shared by every analysis: a C-like field scanner with the
// exact widths of the log formats, printf-style formatting into std::string,
// the line reader and XML escaping.
#include <cstdarg>
#include <cstdint>
#include <string>
#include <string_view>

namespace navsift {

class ByteStream;

// Reads numbers out of one field the way the log formats were designed to be
// read ("%02d%lf", "%02d%02d%02d.%d"): blanks skipped before a number, an
// optional width counted from the sign, a failed conversion stops the scan
// and leaves the target untouched.
// One whole number at `p`: blanks skipped, at most `width` characters from
// the sign on (0: no limit), saturated at the 32-bit range. `p` ends after
// the number, or after the blanks when there is none. In line: the tables'
// readers call it for every field of every row.
inline bool ScanInt(const char*& p, const char* end, int32_t& out, int width = 0)
{
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) {
        ++p;
    }
    const char* q = p;
    const char* limit = (width > 0 && end - q > width) ? q + width : end;
    bool negative = false;
    if (q < limit && (*q == '-' || *q == '+')) {
        negative = *q == '-';
        ++q;
    }
    const char* digits = q;
    int64_t value = 0;
    while (q < limit && *q >= '0' && *q <= '9') {
        if (value < (int64_t{1} << 40)) {
            value = value * 10 + (*q - '0');
        }
        ++q;
    }
    if (q == digits) {
        return false;
    }
    if (negative) {
        value = -value;
    }
    constexpr int64_t kMin = -2147483648LL, kMax = 2147483647LL;
    out = static_cast<int32_t>(value < kMin ? kMin : value > kMax ? kMax : value);
    p = q;
    return true;
}

class Scanner {
public:
    explicit Scanner(std::string_view text) : p_(text.data()), end_(text.data() + text.size()) {}
    bool Int(int32_t& out, int width = 0);
    bool Real(double& out);
    bool Literal(char c);
    // Only hexadecimal digits, at most `width`.
    bool Hex(uint32_t& out, int width = 0);

private:
    void SkipBlanks();
    const char* p_;
    const char* end_;
};

// Whole-field conveniences: the value, or 0 when the field does not start
// with one.
int32_t FieldInt(std::string_view field);
double FieldReal(std::string_view field);

// "%.<precision>f" of a value: the digits printf gives, without its cost.
struct FixedText {
    char text[352];  // room for the largest double
    const char* c_str() const { return text; }
};
FixedText Fixed(double value, int precision);

// printf-style into a std::string (C locale, as the program never changes it).
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void AppendFormat(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// The one rule of line ends every reader of lines follows: a line ends at
// CR, at LF or at CR LF (receivers and their loggers write all three).
// The length of the line end that begins at `at` of `text`: 2 for CR LF, 1
// for a lone CR or LF, 0 for no line end.
inline std::size_t LineEndAt(std::string_view text, std::size_t at)
{
    if (at >= text.size()) {
        return 0;
    }
    if (text[at] == '\n') {
        return 1;
    }
    if (text[at] != '\r') {
        return 0;
    }
    return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
}

// Whether the byte at `at` of `text` ends a line: a CR, or a LF not right
// after a CR. Counting them counts lines whatever their ends.
inline bool EndsLineAt(std::string_view text, std::size_t at)
{
    return text[at] == '\r' || (text[at] == '\n' && (at == 0 || text[at - 1] != '\r'));
}

// One line of `text` from `from`: its text without its line end, and where
// the next line begins (the end of `text` for a last line without an end).
struct TextLine {
    std::string_view text;
    std::size_t next = 0;
};
TextLine NextTextLine(std::string_view text, std::size_t from);

// The line without its line end.
std::string_view LineText(std::string_view line);
// Whether the line read ended with its line end (and not with the end of
// the stream or the longest piece).
inline bool LineEnded(std::string_view line)
{
    return !line.empty() && (line.back() == '\n' || line.back() == '\r');
}

// One line with its line end as the log has it (CR, LF or CR LF), at most
// 2047 characters before it (a longer line comes in pieces); returns the
// position where the line began. An empty result means the end of the
// stream. What the stream has passed is given back as it goes.
int64_t read_line(ByteStream& in, std::string& line);

// Index of the first occurrence (case-sensitive), -1 when absent; an empty
// searched text is found at 0.
int find_substring_index(std::string_view text, std::string_view searched);

// Text placed inside XML elements: &, <, >, " and ' escaped.
std::string XmlEscape(std::string_view text);

// Comparison that ignores letter case, as file and option names are matched.
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace navsift
