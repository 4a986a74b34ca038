// The tracking report as a run typesets it, before the outside plotting step
// has drawn its charts: the page references of its footers settle ("Page 2
// of 9", never "of ??" or "2of 9"), a satellite's page of charts keeps
// within its page, and a missing chart's name within its box.
#include <gtest/gtest.h>

#include <regex>

#include "tests/analysis/navsift_harness.h"

namespace navsift_test {
namespace {

bool HavePdflatex()
{
    return navsift_test::Run({"sh", "-c", "command -v pdflatex"}, fs::temp_directory_path()).status == 0;
}

// The words a PDF shows, read from its pages' content streams: each run of
// text with the font size it is set in ("size text", one a line), blanks
// where the glyphs stand a word space apart.
std::vector<std::pair<double, std::string>> PdfTexts(const fs::path& pdf)
{
    static const char* kScript = R"(
import re, sys, zlib
data = open(sys.argv[1], 'rb').read()
for m in re.finditer(rb'stream\r?\n(.*?)endstream', data, re.S):
    try:
        page = zlib.decompress(m.group(1))
    except Exception:
        continue
    size = 0.0
    for t in re.finditer(rb'/F\d+ ([\d.]+) Tf|\[((?:[^\]\\]|\\.)*)\]TJ', page):
        if t.group(1):
            size = float(t.group(1))
            continue
        text = b''
        for piece in re.finditer(rb'\(((?:[^)\\]|\\.)*)\)|(-?[\d.]+)', t.group(2)):
            if piece.group(1) is not None:
                text += piece.group(1)
            elif float(piece.group(2)) < -200:
                text += b' '
        print(size, text.decode('latin-1'))
)";
    const RunResult r = navsift_test::Run({"python3", "-c", kScript, pdf.string()}, pdf.parent_path());
    std::vector<std::pair<double, std::string>> out;
    for (const std::string& line : TextLines(r.out)) {
        const std::size_t blank = line.find(' ');
        out.emplace_back(std::stod(line.substr(0, blank)), line.substr(blank + 1));
    }
    return out;
}

// A plain log of another maker (no "$PQNVTG") in layout 4, a satellite's
// page each: every footer reads "Page N of M", and each plot not made yet
// stands as a box whose name is set small enough to stay inside it.
TEST(ReportTypesetting, PageReferencesSettleAndChartPagesKeepWithinTheirPage)
{
    if (!HavePdflatex()) {
        GTEST_SKIP() << "pdflatex is not installed here (tools/bootstrap installs TeX Live)";
    }
    ScratchDir dir;
    WriteFile(dir / "site_NMEA.txt", ReadFile(fs::path(FIXBENCH_SOURCE_DIR) / "tests/data/rmc_first_epochs.txt"));
    const RunResult r = navsift_test::Run({NavsiftPath(), "-nmea", "site_NMEA.txt", "-trk", "-rtype", "4"}, dir.path());
    ASSERT_EQ(r.status, 0) << r.err;
    const fs::path report = dir / "report" / "tracking_analysis";
    const fs::path pdf = report / "tracking_analysis_report_4.pdf";
    ASSERT_TRUE(fs::exists(pdf)) << r.err;
    // The log of the last pass: nothing left to settle, nothing past a page.
    const std::string log = ReadFile(report / "tracking_analysis_report_4.log");
    EXPECT_EQ(log.find("Rerun to get"), std::string::npos) << "references not settled";
    EXPECT_EQ(log.find("Reference `LastPage' on page"), std::string::npos) << "a footer reads \"of ??\"";
    EXPECT_EQ(log.find("Float too large"), std::string::npos) << "a page of charts runs past its page";
    // The charts are missing, which the run says, and the report is kept.
    EXPECT_NE(r.err.find("was not typeset whole; its sources are kept"), std::string::npos) << r.err;

    int footers = 0, stand_ins = 0;
    for (const auto& [size, text] : PdfTexts(pdf)) {
        if (const std::size_t at = text.find("Page "); at != std::string::npos) {
            ++footers;
            EXPECT_TRUE(std::regex_search(text.substr(at), std::regex("^Page \\d+ of \\d+$"))) << text;
        }
        if (text.find(".png") != std::string::npos) {
            ++stand_ins;
            // Normal text would run some 400 pt for a name of 75 letters,
            // past its box of half a column into the next one.
            EXPECT_LE(size, 6.0) << text;
        }
    }
    EXPECT_GT(footers, 5);
    EXPECT_GT(stand_ins, 10);
}

}  // namespace
}  // namespace navsift_test
