// Formulas computed against the cells they read: what each column of
// formulas reads, when a result goes stale, and the computation itself,
// on a stack of its own rather than one call deeper per cell read.
#include "platform/workbook/sheet.h"

#include "platform/workbook/workbook.h"

#include <algorithm>
#include <set>

namespace workbook {

// What a formula being tried reads: results at hand, never a formula
// computed on the way (see Worksheet::ComputeInOrder).
class CellReader : public RefResolver {
public:
    CellReader(const Worksheet& host, std::vector<Worksheet::Needed>& needed) : host_(host), needed_(needed) {}

    const Worksheet* Resolve(const std::string& name) const {
        if (name.empty()) return &host_;
        Sheet* s = host_.Parent().FindSheet(name);
        if (!s || s->kind() != Sheet::Kind::Worksheet) return nullptr;
        return static_cast<const Worksheet*>(s);
    }

    bool ForEachValue(const SheetArea& ref, const std::function<void(const Value&)>& visit) override {
        const Worksheet* ws = Resolve(ref.sheet);
        if (!ws) return false;
        ws->cells_.ForEachIn(ref.area, [&](int, int c, const CellStore::Slot& s) {
            if (!s.HasContent()) return;
            if (s.kind() == CellStore::Kind::Number) {
                visit(Value(s.num));
                return;
            }
            const Value v = ws->ReadForFormula(s, c, needed_);
            if (!v.IsEmpty()) visit(v);
        });
        return true;
    }

    const std::vector<double>* SortedNumbers(const SheetArea& ref) override {
        const Worksheet* ws = Resolve(ref.sheet);
        if (!ws) return nullptr;
        if (const std::vector<double>* built = ws->SortedIfBuilt(ref.area)) return built;
        // Sorted only once every formula of the area has its result.
        bool ready = true;
        ws->cells_.ForEachIn(ref.area, [&](int, int c, const CellStore::Slot& s) {
            if (s.kind() == CellStore::Kind::Formula && !ws->Current(ws->cells_.FormulaOf(s), c)) ready = false;
        });
        return ready ? ws->SortedNumbers(ref.area) : nullptr;
    }

    bool CellValue(const std::string& sheet, int row, int col, Value& out) override {
        const Worksheet* ws = Resolve(sheet);
        if (!ws) return false;
        const CellStore::Slot* s = ws->cells_.Find(row, col);
        out = s ? ws->ReadForFormula(*s, col, needed_) : Value();
        return true;
    }

private:
    const Worksheet& host_;
    std::vector<Worksheet::Needed>& needed_;
};

Worksheet::ColumnDeps& Worksheet::DepsOf(int col) {
    if (col > static_cast<int>(deps_.size())) deps_.resize(col);
    return deps_[col - 1];
}

void Worksheet::ContentChanged(int col) {
    const uint64_t at = Parent().CellsChanged();
    if (col >= 1) DepsOf(col).changedAt = at;
}

namespace {
constexpr size_t kMostReadsNoted = 64;
}  // namespace

void Worksheet::NoteReads(int col, const CellStore::FormulaCell& f) {
    if (col < 1 || !f.program) return;
    ColumnDeps& d = DepsOf(col);
    // The columns a reference reads move with its host's column alone.
    if (d.lastProgram == f.program && d.lastDCol == f.dCol) return;
    f.program->ForEachReference(f.dRow, f.dCol, [&](const SheetArea& ref) {
        const int c1 = std::max(1, ref.area.col1), c2 = std::min(kMaxCols, ref.area.col2);
        for (ColumnReads& r : d.reads)
            if (r.sheet == ref.sheet && r.col1 <= c1 && r.col2 >= c2) return;
        // A column of formulas reading many columns one by one: their span
        // stands for them, so that noting stays short.
        if (d.reads.size() >= kMostReadsNoted)
            for (ColumnReads& r : d.reads)
                if (r.sheet == ref.sheet) {
                    r.col1 = std::min(r.col1, c1);
                    r.col2 = std::max(r.col2, c2);
                    return;
                }
        d.reads.push_back(ColumnReads{ref.sheet, c1, c2});
    });
    d.lastProgram = f.program;
    d.lastDCol = f.dCol;
}

void Worksheet::NoteAllReads() {
    // Without a formula noted there is none to note again.
    if (std::none_of(deps_.begin(), deps_.end(), [](const ColumnDeps& d) { return d.lastProgram != nullptr; })) return;
    for (ColumnDeps& d : deps_) {
        d.reads.clear();
        d.lastProgram.reset();
    }
    cells_.ForEachByRow([&](int, int c, const CellStore::Slot& s) {
        if (s.kind() == CellStore::Kind::Formula) NoteReads(c, cells_.FormulaOf(s));
    });
}

const Worksheet* Worksheet::SheetNamed(const std::string& name) const {
    if (name.empty()) return this;
    const Sheet* s = Parent().FindSheet(name);
    if (!s || s->kind() != Sheet::Kind::Worksheet) return nullptr;
    return static_cast<const Worksheet*>(s);
}

uint64_t Worksheet::LatestChangeRead(int col) const {
    const uint64_t gen = Parent().Generation();
    // A column whose formulas' reads were never noted reads anything.
    if (col < 1 || col > static_cast<int>(deps_.size()) || !deps_[col - 1].lastProgram) return gen;
    const ColumnDeps& d = deps_[col - 1];
    if (d.checkedAt == gen) return d.reachedChange;
    // Every column reached through the reads, each once: a column that
    // reads itself, or columns that read each other, end the walk.
    uint64_t latest = 0;
    std::set<std::pair<const Worksheet*, int>> seen;
    std::vector<std::pair<const Worksheet*, int>> todo;
    auto reach = [&](const Worksheet& from, const ColumnReads& r) {
        const Worksheet* ws = from.SheetNamed(r.sheet);
        if (!ws) return;
        const int last = std::min(r.col2, static_cast<int>(ws->deps_.size()));
        for (int c = r.col1; c <= last; ++c)
            if (seen.emplace(ws, c).second) todo.emplace_back(ws, c);
    };
    for (const ColumnReads& r : d.reads) reach(*this, r);
    while (!todo.empty()) {
        const auto [ws, c] = todo.back();
        todo.pop_back();
        const ColumnDeps& x = ws->deps_[c - 1];
        latest = std::max(latest, x.changedAt);
        for (const ColumnReads& r : x.reads) reach(*ws, r);
    }
    d.checkedAt = gen;
    d.reachedChange = latest;
    return latest;
}

Value Worksheet::ValueAt(int row, int col) const {
    const CellStore::Slot* slot = cells_.Find(row, col);
    if (!slot) return Value();
    return Evaluate(*slot, row, col);
}

bool Worksheet::Current(const CellStore::FormulaCell& cell, int col) const {
    const uint64_t gen = Parent().Generation();
    if (cell.computedAt == gen) return true;
    // Nothing it reads changed since: the result holds now too.
    if (cell.computedAt != 0 && cell.computedAt >= Parent().AllStaleAt() && cell.computedAt >= LatestChangeRead(col)) {
        cell.computedAt = gen;
        return true;
    }
    return false;
}

Value Worksheet::ReadForFormula(const CellStore::Slot& slot, int col, std::vector<Needed>& needed) const {
    if (slot.kind() != CellStore::Kind::Formula) return cells_.Constant(slot);
    const CellStore::FormulaCell& cell = cells_.FormulaOf(slot);
    if (Current(cell, col)) return cell.value;
    needed.push_back(Needed{this, &cell, col});
    return Value();
}

bool Worksheet::TryCompute(const CellStore::FormulaCell& cell, int col, std::vector<Needed>& needed) const {
    const size_t before = needed.size();
    CellReader reader(*this, needed);
    const Value v = cell.program->Evaluate(reader, cell.dRow, cell.dCol);
    if (needed.size() != before) return false;
    cell.value = v;
    cell.computedAt = Parent().Generation();
    return true;
}

Value Worksheet::Evaluate(const CellStore::Slot& slot, int, int col) const {
    if (slot.kind() != CellStore::Kind::Formula) return cells_.Constant(slot);
    const CellStore::FormulaCell& cell = cells_.FormulaOf(slot);
    if (Current(cell, col)) return cell.value;
    std::vector<Needed> needed;
    if (!TryCompute(cell, col, needed)) ComputeInOrder(Needed{this, &cell, col}, std::move(needed));
    return cell.value;
}

void Worksheet::ComputeInOrder(Needed first, std::vector<Needed> needed) const {
    struct Frame {
        Needed at;
        size_t by;     // the frame that needs it
        bool started;  // tried, and waiting for what it needs
    };
    const uint64_t gen = Parent().Generation();
    std::vector<Frame> stack;
    // A cycle: from the frame trying `from` up through the frames that need
    // it to the started frame of `cell`, every cell gets the error.
    auto cycle = [&](size_t from, const CellStore::FormulaCell* cell) {
        for (size_t i = from;; i = stack[i].by) {
            const CellStore::FormulaCell& c = *stack[i].at.cell;
            c.value = Value::Error(CellError::Circular);
            c.computedAt = gen;
            c.computing = false;
            if (&c == cell || i == 0) break;
        }
    };
    auto push = [&](size_t by) {
        for (const Needed& n : needed) {
            if (n.sheet->Current(*n.cell, n.col)) continue;
            if (n.cell->computing) cycle(by, n.cell);
            else stack.push_back(Frame{n, by, false});
        }
    };
    try {
        stack.push_back(Frame{first, 0, true});
        first.cell->computing = true;
        push(0);
        while (!stack.empty()) {
            const size_t top = stack.size() - 1;
            const Needed at = stack[top].at;
            if (at.sheet->Current(*at.cell, at.col)) {
                if (stack[top].started) at.cell->computing = false;
                stack.pop_back();
                continue;
            }
            stack[top].started = true;
            at.cell->computing = true;
            needed.clear();
            if (at.sheet->TryCompute(*at.cell, at.col, needed)) {
                at.cell->computing = false;
                stack.pop_back();
                continue;
            }
            push(top);
        }
    } catch (...) {
        for (const Frame& f : stack) f.at.cell->computing = false;
        throw;
    }
}

void Worksheet::ForEachValue(const Area& area, const std::function<void(const Value&)>& visit) const {
    cells_.ForEachIn(area, [&](int r, int c, const CellStore::Slot& s) {
        if (!s.HasContent()) return;
        if (s.kind() == CellStore::Kind::Number) {
            visit(Value(s.num));
            return;
        }
        Value v = Evaluate(s, r, c);
        if (!v.IsEmpty()) visit(v);
    });
}

const std::vector<double>* Worksheet::SortedIfBuilt(const Area& area) const {
    const uint64_t gen = Parent().Generation();
    for (const SortedArea& s : sorted_)
        if (s.generation == gen && s.built && s.area == area) return &s.numbers;
    return nullptr;
}

const std::vector<double>* Worksheet::SortedNumbers(const Area& area) const {
    const uint64_t gen = Parent().Generation();
    for (auto it = sorted_.begin(); it != sorted_.end();) {
        if (it->generation != gen) {
            it = sorted_.erase(it);
            continue;
        }
        if (it->area == area) {
            if (!it->built) {
                std::vector<double> numbers;
                // Evaluating the area may ask for other areas: the list
                // changes meanwhile, so the numbers are gathered apart.
                ForEachValue(area, [&](const Value& v) {
                    if (v.IsNumber()) numbers.push_back(v.Number());
                });
                std::sort(numbers.begin(), numbers.end());
                for (SortedArea& s : sorted_)
                    if (s.generation == gen && s.area == area) {
                        s.numbers = std::move(numbers);
                        s.built = true;
                        return &s.numbers;
                    }
                return nullptr;
            }
            return &it->numbers;
        }
        ++it;
    }
    if (sorted_.size() >= 4) sorted_.pop_front();
    sorted_.push_back(SortedArea{gen, area, false, {}});
    return nullptr;
}

}  // namespace workbook
