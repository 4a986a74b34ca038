// Formula results read after their precedents change: a result is kept only
// while nothing it reads, directly or through other formulas, on its sheet
// or another, has changed. Every test reads a result, changes something it
// depends on, and reads it again.
#include "platform/workbook/workbook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

using namespace workbook;

namespace {

struct Book {
    Application app;
    Workbook& wb = app.AddWorkbook();
    Worksheet& ws = wb.Worksheets(1);
    Value At(const char* a) { return ws.GetRange(a).GetValue(); }
    double N(const char* a) { return At(a).Number(); }
    void Set(const char* a, double v) { ws.GetRange(a).SetValue(Value(v)); }
    void F(const char* a, const std::string& f) { ws.GetRange(a).SetFormula(f); }
};

}  // namespace

TEST(FormulaResults, FollowAPrecedentWrittenAfterTheyWereRead) {
    Book b;
    b.Set("A1", 2);
    b.F("B1", "=A1*10");
    EXPECT_EQ(b.N("B1"), 20);
    b.Set("A1", 3);
    EXPECT_EQ(b.N("B1"), 30);
    // A precedent in the formula's own column.
    b.F("B2", "=B3+1");
    EXPECT_EQ(b.N("B2"), 1);
    b.Set("B3", 41);
    EXPECT_EQ(b.N("B2"), 42);
    // A precedent emptied.
    b.ws.GetRange("A1").ClearContents();
    EXPECT_EQ(b.N("B1"), 0);
}

TEST(FormulaResults, FollowChangesThroughChainsOfFormulasInOtherColumns) {
    Book b;
    b.Set("A1", 1);
    b.F("B1", "=A1+1");
    b.F("C1", "=B1*2");
    b.F("D1", "=C1+E1");
    EXPECT_EQ(b.N("D1"), 4);
    b.Set("A1", 10);
    EXPECT_EQ(b.N("D1"), 22);
    b.Set("E1", 100);
    EXPECT_EQ(b.N("D1"), 122);
    // A precedent becomes a formula reading a column nobody read before.
    b.F("B1", "=G1*3");
    EXPECT_EQ(b.N("D1"), 100);
    b.Set("G1", 5);
    EXPECT_EQ(b.N("D1"), 130);
    EXPECT_EQ(b.N("C1"), 30);
}

TEST(FormulaResults, FollowChangesDownOneColumn) {
    Book b;
    b.Set("A1", 1);
    for (int r = 2; r <= 50; ++r) b.ws.Cells(r, 1).SetFormula("=A" + std::to_string(r - 1) + "+1");
    EXPECT_EQ(b.N("A50"), 50);
    b.Set("A1", 1000);
    EXPECT_EQ(b.N("A50"), 1049);
    EXPECT_EQ(b.N("A2"), 1001);
}

TEST(FormulaResults, FollowChangesOnOtherSheets) {
    Book b;
    Worksheet& other = b.wb.AddWorksheet();
    other.SetName("Data Two");
    other.GetRange("A1").SetValue(Value(4.0));
    other.GetRange("B1").SetFormula("=A1*A1");
    b.F("A1", "='Data Two'!B1+1");
    EXPECT_EQ(b.N("A1"), 17);
    other.GetRange("A1").SetValue(Value(5.0));
    EXPECT_EQ(b.N("A1"), 26);
    // And back: the other sheet reads this one.
    other.GetRange("C1").SetFormula("=Sheet1!D1*2");
    EXPECT_EQ(other.ValueAt(1, 3).Number(), 0);
    b.Set("D1", 8);
    EXPECT_EQ(other.ValueAt(1, 3).Number(), 16);
}

TEST(FormulaResults, FollowASheetThatComesOrGoesOrChangesItsName) {
    Book b;
    b.F("A1", "=Later!A1+1");
    EXPECT_TRUE(b.At("A1").IsError());
    Worksheet& later = b.wb.AddWorksheet();
    later.GetRange("A1").SetValue(Value(9.0));
    later.SetName("Later");
    EXPECT_EQ(b.N("A1"), 10);
    later.GetRange("A1").SetValue(Value(19.0));
    EXPECT_EQ(b.N("A1"), 20);
    later.SetName("Elsewhere");
    EXPECT_TRUE(b.At("A1").IsError());
    Worksheet& again = b.wb.AddWorksheet();
    again.SetName("Later");
    again.GetRange("A1").SetValue(Value(1.0));
    EXPECT_EQ(b.N("A1"), 2);
    b.wb.DeleteSheet(again);
    EXPECT_TRUE(b.At("A1").IsError());
}

TEST(FormulaResults, FollowChangesInsideTheRangesFunctionsRead) {
    Book b;
    for (int r = 1; r <= 20; ++r) b.ws.Cells(r, 1).SetValue(Value(static_cast<double>(r)));
    b.F("C1", "=AVERAGE(A1:A20)");
    b.F("C2", "=MAX(A:A)");
    b.F("C3", "=MIN(A1:B20)");
    b.F("C4", "=COUNT(A1:A20)");
    b.F("C5", "=STDEV(A1:A20)");
    b.F("C6", "=COUNTIF(A1:A20,\"<=10\")");
    b.F("C8", "=IF(COUNT(A1:A20)>0,MAX(A1:A20),\"\")");
    b.F("C9", "=SQRT(POWER(A4,2)+POWER(A3,2))");
    b.F("C10", "=COUNT(1:1)");
    EXPECT_EQ(b.N("C1"), 10.5);
    EXPECT_EQ(b.N("C2"), 20);
    EXPECT_EQ(b.N("C3"), 1);
    EXPECT_EQ(b.N("C4"), 20);
    EXPECT_EQ(b.N("C6"), 10);
    // Asked twice, a criterion counts on the area's sorted numbers.
    EXPECT_EQ(b.N("C6"), 10);
    EXPECT_EQ(b.N("C8"), 20);
    EXPECT_EQ(b.N("C9"), 5);
    EXPECT_EQ(b.N("C10"), 2);  // A1 and C1
    const double spread = b.N("C5");

    b.Set("A20", 120);
    b.Set("B5", -7);
    b.Set("A1", 11);
    b.Set("A4", 6);
    b.Set("E1", 1);
    EXPECT_EQ(b.N("C1"), (210.0 - 20 + 120 - 1 + 11 - 4 + 6) / 20);
    EXPECT_EQ(b.N("C2"), 120);
    EXPECT_EQ(b.N("C3"), -7);
    EXPECT_EQ(b.N("C6"), 9);  // 1 went past 10
    EXPECT_EQ(b.N("C8"), 120);
    EXPECT_NEAR(b.N("C9"), std::sqrt(45.0), 1e-12);
    EXPECT_EQ(b.N("C10"), 3);  // A1, C1 and E1
    EXPECT_NE(b.N("C5"), spread);
    b.ws.GetRange("A1:A20").ClearContents();
    EXPECT_EQ(b.N("C4"), 0);
    EXPECT_EQ(b.At("C8").ToString(), "");
}

TEST(FormulaResults, FollowThePrecedentOfTheBranchNotTakenOnceItIsTaken) {
    Book b;
    b.Set("A1", 1);
    b.Set("B1", 2);
    b.Set("C1", 3);
    b.F("D1", "=IF(A1>0,B1,C1)");
    EXPECT_EQ(b.N("D1"), 2);
    b.Set("C1", 30);
    EXPECT_EQ(b.N("D1"), 2);
    b.Set("A1", 0);
    EXPECT_EQ(b.N("D1"), 30);
    b.Set("C1", 300);
    EXPECT_EQ(b.N("D1"), 300);
}

TEST(FormulaResults, FollowThePrecedentsOfFormulasOfOneShapeInOtherColumns) {
    Book b;
    // One shape filled right and down: each column's formulas read their
    // own column of the block A1:C3.
    for (int c = 1; c <= 3; ++c)
        for (int r = 1; r <= 3; ++r) b.ws.Cells(r, c).SetValue(Value(static_cast<double>(10 * c + r)));
    for (int c = 5; c <= 7; ++c)
        for (int r = 1; r <= 3; ++r)
            b.ws.Cells(r, c).SetFormula("=" + ColumnLetters(c - 4) + std::to_string(r) + "*2+$A$1");
    EXPECT_EQ(b.ws.ValueAt(3, 7).Number(), 33 * 2 + 11);
    EXPECT_EQ(b.ws.ValueAt(2, 6).Number(), 22 * 2 + 11);
    b.ws.Cells(3, 3).SetValue(Value(1.0));
    EXPECT_EQ(b.ws.ValueAt(3, 7).Number(), 1 * 2 + 11);
    EXPECT_EQ(b.ws.ValueAt(2, 6).Number(), 22 * 2 + 11);
    b.Set("A1", 0);
    EXPECT_EQ(b.ws.ValueAt(3, 7).Number(), 2);
    EXPECT_EQ(b.ws.ValueAt(2, 6).Number(), 44);
}

TEST(FormulaResults, FollowTheirPrecedentsWhenCellsMove) {
    Book b;
    b.Set("A1", 1);
    b.F("E1", "=A1*2");
    // Formulas of other shapes in the columns the cells move to.
    b.F("D2", "=J1");
    b.F("B2", "=K1");
    EXPECT_EQ(b.N("E1"), 2);
    EXPECT_EQ(b.N("D2") + b.N("B2"), 0);
    // Column C goes: the formula moves to D, its text (and what it reads) stays.
    b.ws.GetRange("C:C").Delete();
    EXPECT_EQ(b.N("D1"), 2);
    b.Set("A1", 5);
    EXPECT_EQ(b.N("D1"), 10);
    // Moved to the left within its row.
    b.ws.GetRange("B1:C1").Delete(xl::ShiftToLeft);
    EXPECT_EQ(b.N("B1"), 10);
    b.Set("A1", 6);
    EXPECT_EQ(b.N("B1"), 12);
    // Merged into the cell on its left.
    b.F("H2", "=A1+1");
    b.F("G3", "=L1");
    EXPECT_EQ(b.N("G3"), 0);
    b.ws.GetRange("G2:H2").Merge();
    EXPECT_EQ(b.N("G2"), 7);
    b.Set("A1", 7);
    EXPECT_EQ(b.N("G2"), 8);
}

TEST(FormulaResults, WrittenToTheFileAsTheyAreAfterTheLastChange) {
    Book b;
    b.Set("A1", 1);
    b.F("B1", "=A1+1");
    EXPECT_EQ(b.N("B1"), 2);
    b.Set("A1", 41);
    // The cell as the file writer reads it.
    Value v;
    const std::string* a1 = nullptr;
    uint32_t style = 0;
    ASSERT_TRUE(b.ws.FileCellAt(1, 2, v, a1, style));
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(v.Number(), 42);
    b.Set("A1", 0);
    double seen = -1;
    b.ws.ForEachForFile([&](int r, int c, const Value& value, const std::string*, uint32_t) {
        if (r == 1 && c == 2) seen = value.Number();
    });
    EXPECT_EQ(seen, 1);
}

TEST(FormulaResults, FollowAWorksheetThatTakesAChartSheetsName) {
    Book b;
    b.F("A1", "=Plot!A1+1");
    Chart& chart = b.wb.AddChart();
    chart.Location(xl::LocationAsNewSheet, "Plot");
    // A chart sheet holds no cells for a formula.
    EXPECT_TRUE(b.At("A1").IsError());
    b.wb.Sheets("Plot").SetName("Drawn");
    EXPECT_TRUE(b.At("A1").IsError());
    Worksheet& plot = b.wb.AddWorksheet();
    plot.GetRange("A1").SetValue(Value(3.0));
    plot.SetName("Plot");
    EXPECT_EQ(b.N("A1"), 4);
    plot.MoveBefore(b.wb.Sheets(1));
    EXPECT_EQ(b.N("A1"), 4);
    plot.GetRange("A1").SetValue(Value(5.0));
    EXPECT_EQ(b.N("A1"), 6);
}

TEST(FormulaResults, FollowAnyOfManyColumnsOneColumnOfFormulasReads) {
    Book b;
    // Each row reads a column of its own, in a shape of its own.
    for (int r = 1; r <= 200; ++r)
        b.ws.Cells(r, 1).SetFormula("=" + ColumnLetters(r + 1) + "1*" + std::to_string(r));
    for (int r = 1; r <= 200; ++r) EXPECT_EQ(b.ws.ValueAt(r, 1).Number(), 0);
    for (int r : {1, 64, 65, 150, 200}) {
        b.ws.Cells(1, r + 1).SetValue(Value(2.0));
        EXPECT_EQ(b.ws.ValueAt(r, 1).Number(), 2.0 * r) << r;
    }
}

TEST(FormulaResults, FollowChangesThroughR1C1FormulasAndTheMathFunctions) {
    Book b;
    b.Set("A1", 1);
    b.Set("A2", 1);
    // ATAN2(x, y): the angle of the point (A1, A2).
    b.ws.GetRange("C2").SetFormulaR1C1("=ROUND(DEGREES(ATAN2(R1C1,RC[-2])),3)");
    b.ws.GetRange("D2").SetFormulaR1C1("=COUNT(R1C1:R3C1)+RADIANS(R[-1]C[-3])*0");
    EXPECT_EQ(b.N("C2"), 45);
    EXPECT_EQ(b.N("D2"), 2);
    b.Set("A2", 0);
    b.Set("A3", 7);
    EXPECT_EQ(b.N("C2"), 0);
    EXPECT_EQ(b.N("D2"), 3);
    b.Set("A1", 0);
    EXPECT_TRUE(b.At("C2").IsError());
}
