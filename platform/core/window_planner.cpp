#include "platform/core/window_planner.h"

#include <algorithm>
#include <array>

#include "platform/core/place_search.h"

namespace platform::planner {

bool Intersects(const Rect& a, const Rect& b) {
    return !a.empty() && !b.empty() && a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

Rect Intersection(const Rect& a, const Rect& b) {
    if (!Intersects(a, b)) return {};
    const int x = std::max(a.x, b.x), y = std::max(a.y, b.y);
    return {x, y, std::min(a.right(), b.right()) - x, std::min(a.bottom(), b.bottom()) - y};
}

bool Contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() && inner.bottom() <= outer.bottom();
}

int64_t Area(const Rect& r) { return r.empty() ? 0 : int64_t{r.w} * r.h; }

bool InWorkspace(Kind kind) { return kind <= Kind::Replay; }

const char* KindName(Kind kind) {
    switch (kind) {
        case Kind::Device: return "device window";
        case Kind::Debug: return "debug window";
        case Kind::NewNmea: return "New Nmea window";
        case Kind::Replay: return "replay device window";
        case Kind::Results: return "Results";
        case Kind::CommandPanel: return "Command Panel";
        case Kind::Simulator: return "Simulator Management";
        case Kind::LabSat: return "LabSat Management";
        case Kind::ExternControl: return "Extern Control";
        case Kind::TaskMonitor: return "Task Monitor";
        case Kind::ReplayControl: return "Log Files Replay";
        case Kind::PositionChart: return "position window";
        case Kind::Help: return "Help";
        case Kind::Other: break;
    }
    return "window";
}

const char* GivesName(Gives gives) {
    switch (gives) {
        case Gives::Reach: return "title bar out of reach";
        case Gives::Panel: return "position panel, results grid or status line";
        case Gives::Table: return "satellite table";
        case Gives::TitleBar: return "title bar";
        case Gives::Window: return "window";
        case Gives::Size: return "smaller than its contents";
        case Gives::Body: return "port settings, messages or empty room";
        case Gives::Console: return "console";
    }
    return "";
}

namespace {

class Planner {
public:
    Planner(const Desk& desk, const std::vector<Window>& windows) : d_(desk), w_(windows), at_(windows.size()) {
        for (size_t i = 0; i < w_.size(); ++i)
            if (w_[i].now) at_[i] = *w_[i].now;
    }

    Plan Run() {
        PlaceDeviceWindows();
        // The windows over the workspace, with the device windows at their
        // own size; where those windows, opened afresh, give up less of
        // the title bars, panels and tables with the device windows at their
        // least size (their consoles give up lines), at that size, which
        // the device windows keep until their own size gives up nothing.
        // (Read from the windows opened afresh in their order, not from
        // where they are now: the same windows choose the same size at every
        // plan.)
        const std::vector<Rect> devices = at_;
        const std::vector<int> devices_placed = placed_;
        auto size = [&](int step) {
            at_ = devices;
            placed_ = devices_placed;
            const bool can = SizeDevices(step);
            PlaceIcons();
            return can;
        };
        auto place = [&](bool afresh) {
            for (size_t k = 0; k < w_.size(); ++k)
                if (!InWorkspace(w_[k].kind)) PlaceOver(static_cast<int>(k), afresh);
            return Heavy();
        };
        size(0);
        own_ = at_;
        bool same = true;  // the device windows at their own size already
        for (size_t i = 0; i < w_.size(); ++i)
            if (Normal(static_cast<int>(i))) same = same && at_[i] == devices[i];
        if (same) {
            if (place(false) == Given{}) return Finish();
            const std::vector<Rect> kept = at_;
            const std::vector<int> kept_placed = placed_;
            size(0);
            const Given natural = place(true);
            if (natural != Given{} && size(kSteps) && place(true) < natural) {
                size(kSteps);
                place(false);
            } else {
                at_ = kept;
                placed_ = kept_placed;
            }
            return Finish();
        }
        // Smaller already: so they stay while their own size gives up any.
        const bool grow = place(true) == Given{};
        size(grow ? 0 : kSteps);
        place(false);
        return Finish();
    }

private:
    Plan Finish() const {
        Plan plan;
        for (size_t i = 0; i < w_.size(); ++i) {
            const int k = static_cast<int>(i);
            const Window& w = w_[i];
            const Scene s = InWorkspace(w.kind) ? WorkspaceScene(k, Below(k)) : OverScene(k);
            plan.windows.push_back({at_[i], GivenUp(s, at_[i], w.title, k, Bounded(w.natural, s.area.size())),
                                    InWorkspace(w.kind) && !w.minimised ? own_[i].size() : at_[i].size()});
        }
        return plan;
    }

    // --- the workspace ---

    bool Normal(int i) const { return InWorkspace(w_[i].kind) && !w_[i].minimised; }
    bool Icon(int i) const { return InWorkspace(w_[i].kind) && w_[i].minimised; }
    static bool Live(Kind k) { return k == Kind::Device || k == Kind::Debug; }

    // The device windows, bottom first: the others by their order of
    // coming to the front, the minimised ones above them.
    std::vector<int> Stack() const {
        std::vector<int> normal, icons;
        for (size_t i = 0; i < w_.size(); ++i) {
            if (Normal(static_cast<int>(i))) normal.push_back(static_cast<int>(i));
            if (Icon(static_cast<int>(i))) icons.push_back(static_cast<int>(i));
        }
        auto by_raise = [this](int a, int b) { return w_[a].raised < w_[b].raised; };
        std::stable_sort(normal.begin(), normal.end(), by_raise);
        std::stable_sort(icons.begin(), icons.end(), by_raise);
        normal.insert(normal.end(), icons.begin(), icons.end());
        return normal;
    }

    // The device windows beneath `k` (all of them for a window over the
    // workspace), bottom first, among those placed.
    std::vector<int> Below(int k) const {
        std::vector<int> out;
        for (int i : Stack()) {
            if (i == k) break;
            out.push_back(i);
        }
        return out;
    }

    // What the windows over the workspace give up that the device windows'
    // room could spare: title bars out of reach, panels, tables, title bars.
    using Given = std::array<int64_t, kWindowT>;
    Given Heavy() const {
        Given sum{};
        for (size_t i = 0; i < w_.size(); ++i) {
            const int k = static_cast<int>(i);
            if (InWorkspace(w_[i].kind) || !Placed(k)) continue;
            Cost c{};
            Cheaper(OverScene(k), {at_[i], 0}, w_[i].title, {}, nullptr, c);
            for (size_t t = 0; t < sum.size(); ++t) sum[t] += c[t];
        }
        return sum;
    }

    // Every device window (not minimised) at its own size (a window opened
    // now: the size it was given; one placed before: its natural size) as
    // far as the workspace right and below of it allows, or `step` steps of
    // kSteps towards its least size; false where none can be as small.
    bool SizeDevices(int step) {
        bool smaller = false;
        for (size_t i = 0; i < w_.size(); ++i) {
            const int k = static_cast<int>(i);
            if (!Normal(k) || !Placed(k)) continue;
            const Window& w = w_[i];
            Rect& r = at_[i];
            const Size own = w.now ? w.natural : r.size();
            const Size full = Bounded(own, {d_.workspace.right() - r.x, d_.workspace.bottom() - r.y});
            if (full.w < w.least.w || full.h < w.least.h) continue;  // out of the workspace: as it is
            const Size least = w.least;
            smaller = smaller || !(full == least);
            r.w = full.w - (full.w - least.w) * step / kSteps;
            r.h = full.h - (full.h - least.h) * step / kSteps;
        }
        return step == 0 || smaller;
    }

    void PlaceDeviceWindows() {
        std::vector<int> fresh_live, fresh_other;
        bool live_placed = false;
        for (size_t i = 0; i < w_.size(); ++i) {
            const int k = static_cast<int>(i);
            if (!Normal(k)) continue;
            if (w_[i].now)
                live_placed = live_placed || Live(w_[i].kind);
            else
                (Live(w_[i].kind) ? fresh_live : fresh_other).push_back(k);
        }
        if (!live_placed && !fresh_live.empty())
            SetUp(fresh_live);
        else
            fresh_other.insert(fresh_other.begin(), fresh_live.begin(), fresh_live.end());
        std::sort(fresh_other.begin(), fresh_other.end());
        for (int k : fresh_other) PlaceInWorkspace(k);
        // The window in front lies wholly in the workspace.
        int front = -1;
        for (int i : Stack())
            if (Normal(i)) front = i;
        if (front >= 0 && w_[front].now) at_[front] = FittedInto(d_.workspace, at_[front]);
    }

    void PlaceIcons() {
        for (size_t i = 0; i < w_.size(); ++i)
            if (Icon(static_cast<int>(i))) PlaceIcon(static_cast<int>(i));
    }

    Size DeviceSize(const Window& w) const {
        const Size view = d_.workspace.size();
        Size s = Bounded(w.natural, view);
        s.w = std::max(s.w, std::min(w.least.w, view.w));
        s.h = std::max(s.h, std::min(w.least.h, view.h));
        return s;
    }

    // The windows of a set-up, in their order: beside each other where they
    // fit; else each a title bar lower and further right than the last, or
    // along the top at the right where that leaves a good part of the others
    // in view; else, when even the least sizes do not fit a title bar apart,
    // on a grid of offsets that leaves the start of every title bar in reach
    // (the first ones sharing the top place when there are more windows than
    // places).
    void SetUp(const std::vector<int>& set) {
        const Rect view = d_.workspace;
        const int n = static_cast<int>(set.size());
        Size least{0, 0};
        int step = 0;
        for (int k : set) {
            least = {std::max(least.w, w_[k].least.w), std::max(least.h, w_[k].least.h)};
            step = std::max(step, w_[k].title + 8);
        }
        least = Bounded(least, view.size());
        const int last = (n - 1) * step;
        if (n < 2 || (last + least.h <= view.h && last + least.w <= view.w)) {
            for (int i = 0; i < n; ++i) {
                at_[set[i]] = Beside(set, i, step);
                placed_.push_back(set[i]);
            }
            return;
        }
        const Size slack{std::max(0, view.w - least.w), std::max(0, view.h - least.h)};
        const int most_columns = slack.w / kReach + 1;
        const int most_rows = slack.h / step + 1;
        const int columns = std::clamp((n + most_rows - 1) / most_rows, 1, most_columns);
        const int rows = std::clamp((n + columns - 1) / columns, 1, most_rows);
        const int dx = columns > 1 ? slack.w / (columns - 1) : 0;
        const int dy = rows > 1 ? std::min(slack.h / (rows - 1), step) : 0;
        const int places = columns * rows;
        const int extra = std::max(n - places, 0);
        for (int i = 0; i < n; ++i) {
            const int k = i < extra ? 0 : (i - extra) % places;
            const Point at{view.x + (k % columns) * dx, view.y + (k / columns) * dy};
            const Size s = Bounded(DeviceSize(w_[set[i]]), {view.right() - at.x, view.bottom() - at.y});
            at_[set[i]] = FittedInto(view, {at.x, at.y, s.w, s.h});
            placed_.push_back(set[i]);
        }
    }

    Rect Beside(const std::vector<int>& set, int i, int step) const {
        const Rect view = d_.workspace;
        const Window& w = w_[set[i]];
        const Size size = DeviceSize(w);
        const Size least = Bounded(w.least, view.size());
        Rect at{view.x, view.y, size.w, size.h};
        if (i == 0) return FittedInto(view, at);
        int right = view.x, leftmost = view.x;  // the others' right edge and rightmost left edge
        for (int j = 0; j < i; ++j) {
            right = std::max(right, at_[set[j]].right());
            leftmost = std::max(leftmost, at_[set[j]].x);
        }
        at.x = right;
        if (Contains(view, at)) return at;
        // Along the top at the right, as narrow as its panels allow for
        // more of the others in view.
        const int width = std::min(std::max(least.w, size.w * 3 / 4), std::min(size.w, view.right() - leftmost - kReach));
        const Rect along{view.right() - width, view.y, width, std::min(size.h, view.h)};
        const bool along_fits = width >= least.w;
        const Rect cascade = Intersection({view.x + step * i, view.y + step * i, size.w, size.h}, view);
        const bool cascade_fits = cascade.w >= least.w && cascade.h >= least.h;
        if (along_fits && along.x - leftmost >= size.w / 4) return along;
        if (cascade_fits) return cascade;
        if (along_fits) return along;
        return FittedInto(view, {view.x + step * i, view.y + step * i, size.w, size.h});
    }

    // A device window opened over the others (on top of them).
    void PlaceInWorkspace(int k) {
        const Window& w = w_[k];
        const Scene s = WorkspaceScene(k, Below(k));
        const Size natural = DeviceSize(w);
        const auto best = Search(s, natural, Sizes(natural, w.least, s.area.size()), w.title, {{}, 1, 1});
        at_[k] = best ? best->first : FittedInto(s.area, {s.area.x, s.area.y, natural.w, natural.h});
        placed_.push_back(k);
    }

    // A minimised device window: where it covers least, over a console
    // first, at the bottom left where that costs no more.
    void PlaceIcon(int k) {
        const Window& w = w_[k];
        const Scene s = WorkspaceScene(k, Below(k));
        const Size size = Bounded(w.natural, s.area.size());
        const Preference p{{}, -1, 1};
        if (w.now && Fits(s, *w.now)) {
            Cost now{};
            Cheaper(s, {*w.now, 0}, w.title, p, nullptr, now);
            if (NothingGivenUp(now)) return;
        }
        if (const auto best = Search(s, size, {size}, w.title, p)) at_[k] = best->first;
        placed_.push_back(k);
    }

    // What a device window placed over `below` (bottom first) should leave
    // in view of them.
    Scene WorkspaceScene(int k, const std::vector<int>& below) const {
        Scene s;
        s.area = d_.workspace;
        AddWorkspace(s, below, k);
        return s;
    }

    bool Placed(int i) const {
        return w_[i].now || std::find(placed_.begin(), placed_.end(), i) != placed_.end();
    }

    // The parts in view of the device windows `stack` (bottom first), the
    // window `self` left out.
    void AddWorkspace(Scene& s, const std::vector<int>& stack, int self) const {
        std::vector<int> shown;
        for (int i : stack)
            if (i != self && Placed(i)) shown.push_back(i);
        for (size_t n = 0; n < shown.size(); ++n) {
            const int i = shown[n];
            const Window& w = w_[i];
            const Rect at = at_[i];
            std::vector<Rect> visible = Clip({at}, d_.workspace);
            for (size_t m = n + 1; m < shown.size(); ++m) visible = Minus(visible, at_[shown[m]]);
            if (visible.empty()) continue;
            const Rect bar = TitleBar(w, at);
            Bar b{i, {}};
            for (const Rect& piece : ReachPieces(bar)) {
                bool whole = Contains(d_.workspace, piece);
                for (size_t m = n + 1; whole && m < shown.size(); ++m) whole = !Intersects(at_[shown[m]], piece);
                if (whole) b.free.push_back(piece);
            }
            if (!b.free.empty()) s.bars.push_back(b);
            for (const Rect& r : Clip(visible, bar)) s.titles.push_back({r, i, true});
            for (const Part& p : w.parts) {
                const Rect r = PartAt(p, w.measured, at);
                std::vector<Item>& into = p.kind == PartKind::Table     ? s.tables
                                          : p.kind == PartKind::Console ? s.consoles
                                                                        : s.panels;
                for (const Rect& piece : Clip(visible, r)) into.push_back({piece, i, true});
            }
            for (const Rect& r : visible) s.body.push_back({r, i});
        }
    }

    // --- over the workspace ---

    // Whether window j lies over window i: nearer the front, or i opened
    // beneath the others.
    bool Above(int j, int i) const { return w_[i].behind || (w_[j].raised > w_[i].raised && !w_[j].behind); }

    // What a window over the workspace should leave in view: the menus, the
    // main window's title bar and status bar, the device windows' parts and
    // the windows over the workspace opened before it (each over the ones
    // opened before it), as far as none of those windows hides them already.
    Scene OverScene(int k) const {
        Scene s;
        s.area = d_.screen;
        if (!d_.menus.empty()) s.hard.push_back(d_.menus);
        AddWorkspace(s, Stack(), -1);
        if (!d_.status.empty()) s.panels.push_back({d_.status, -1});
        if (!d_.main.empty() && d_.mainTitle > 0) {
            const Rect bar{d_.main.x, d_.main.y, d_.main.w, d_.mainTitle};
            const auto pieces = ReachPieces(bar);
            s.bars.push_back({-1, {pieces.begin(), pieces.end()}});
            s.titles.push_back({bar, -1});
        }
        std::vector<int> others;
        for (int j = 0; j < k; ++j)
            if (!InWorkspace(w_[j].kind) && Placed(j)) others.push_back(j);
        // What the windows opened before it hide (`of` -1 and the device
        // windows: under them all; window j: under those nearer the front,
        // or all of them when it lies beneath them).
        auto over = [&](int j, int of) { return of < 0 || InWorkspace(w_[of].kind) || (j != of && Above(j, of)); };
        auto hidden = [&](const Rect& r, int of) {
            return std::any_of(others.begin(), others.end(), [&](int j) { return over(j, of) && Intersects(at_[j], r); });
        };
        auto shown = [&](const std::vector<Rect>& region, int of) {
            std::vector<Rect> out = region;
            for (int j : others)
                if (over(j, of)) out = Minus(out, at_[j]);
            return out;
        };
        auto hide = [&](std::vector<Item>& items) {
            std::vector<Item> out;
            for (const Item& i : items)
                for (const Rect& r : shown({i.at}, i.of)) out.push_back({r, i.of, i.part});
            items = std::move(out);
        };
        for (auto* items : {&s.panels, &s.tables, &s.titles, &s.body, &s.consoles}) hide(*items);
        for (Bar& b : s.bars)
            b.free.erase(std::remove_if(b.free.begin(), b.free.end(), [&](const Rect& p) { return hidden(p, b.of); }),
                         b.free.end());
        for (int j : others) {
            const std::vector<Rect> visible = shown({at_[j]}, j);
            for (const Rect& r : visible) s.windows.push_back({r, j});
            // One in front of it hides its title bar; it hides nothing of one.
            if (Above(j, k)) {
                s.over.push_back(at_[j]);
                continue;
            }
            const Rect bar = TitleBar(w_[j], at_[j]);
            for (const Rect& r : Clip(visible, bar)) s.titles.push_back({r, j});
            Bar b{j, {}};
            for (const Rect& piece : ReachPieces(bar))
                if (!hidden(piece, j)) b.free.push_back(piece);
            s.bars.push_back(b);
            // (Its results grid is read as a position panel is.)
            for (const Part& p : w_[j].parts)
                for (const Rect& r : Clip(visible, PartAt(p, w_[j].measured, at_[j])))
                    (p.kind == PartKind::Table ? s.tables : s.panels).push_back({r, j});
        }
        std::erase_if(s.bars, [](const Bar& b) { return b.free.empty(); });
        return s;
    }

    // A window over the workspace, after the windows opened before it: kept
    // where it is unless another place gives up less of them and of the
    // device windows; else where least is given up. (The windows opened
    // after it then find room around it.)
    void PlaceOver(int k, bool afresh) {
        const Window& w = w_[k];
        const std::optional<Rect> where = afresh ? std::nullopt : w.now;
        const Size natural = Bounded(w.natural, d_.screen.size());
        Preference p{w.wanted, -1, 1};
        if (!p.wanted && w.owner >= 0 && w.owner < static_cast<int>(w_.size()) && Placed(w.owner))
            p.wanted = Point{at_[w.owner].right(), at_[w.owner].y};  // beside its device window
        const Scene s = OverScene(k);
        std::optional<Cost> now;
        if (where && Fits(s, *where)) {
            now.emplace();
            Cheaper(s, {*where, Shrink(natural, where->size())}, w.title, p, nullptr, *now);
            if (NothingGivenUp(*now)) {
                placed_.push_back(k);
                return;
            }
        }
        const auto best = Search(s, natural, Sizes(natural, w.least, s.area.size()), w.title, p, now);
        if (best && (!now || LessGivenUp(best->second, *now)))
            at_[k] = best->first;
        else if (!where)
            at_[k] = FittedInto(s.area, {s.area.x, s.area.y, natural.w, natural.h});
        placed_.push_back(k);
    }

    const Desk& d_;
    const std::vector<Window>& w_;
    std::vector<Rect> at_;
    std::vector<Rect> own_;    // the device windows' places while no window over them needs room
    std::vector<int> placed_;  // the windows without a place before that have one now
};

}  // namespace

Plan PlanWindows(const Desk& desk, const std::vector<Window>& windows) { return Planner(desk, windows).Run(); }

}  // namespace platform::planner
