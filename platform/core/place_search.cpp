#include "platform/core/place_search.h"

#include <algorithm>
#include <limits>

namespace platform::planner {

namespace {

inline bool Meets(const Rect& a, const Rect& b) {
    return !a.empty() && !b.empty() && a.x < b.right() && b.x < a.right() && a.y < b.bottom() && b.y < a.bottom();
}

inline int64_t Overlap(const Rect& a, const Rect& b) {
    const int w = std::min(a.right(), b.right()) - std::max(a.x, b.x);
    const int h = std::min(a.bottom(), b.bottom()) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? int64_t{w} * h : 0;
}

}  // namespace

// `region` less `cut`, as rectangles that do not overlap.
std::vector<Rect> Minus(const std::vector<Rect>& region, const Rect& cut) {
    std::vector<Rect> out;
    for (const Rect& r : region) {
        if (!Intersects(r, cut)) {
            out.push_back(r);
            continue;
        }
        const Rect i = Intersection(r, cut);
        if (i.y > r.y) out.push_back({r.x, r.y, r.w, i.y - r.y});
        if (i.bottom() < r.bottom()) out.push_back({r.x, i.bottom(), r.w, r.bottom() - i.bottom()});
        if (i.x > r.x) out.push_back({r.x, i.y, i.x - r.x, i.h});
        if (i.right() < r.right()) out.push_back({i.right(), i.y, r.right() - i.right(), i.h});
    }
    return out;
}

std::vector<Rect> Clip(const std::vector<Rect>& region, const Rect& to) {
    std::vector<Rect> out;
    for (const Rect& r : region)
        if (const Rect i = Intersection(r, to); !i.empty()) out.push_back(i);
    return out;
}

Size Bounded(Size s, Size by) { return {std::min(s.w, by.w), std::min(s.h, by.h)}; }

// Where a part of a window lies with the window at `frame`.
Rect PartAt(const Part& p, Size measured, const Rect& frame) {
    auto axis = [](int at, int len, Anchor anchor, int was, int now, int& out_at, int& out_len) {
        out_at = at;
        out_len = len;
        if (anchor == Anchor::End) out_at = at + now - was;
        if (anchor == Anchor::Stretch) out_len = std::max(0, len + now - was);
    };
    Rect r;
    axis(p.at.x, p.at.w, p.horizontal, measured.w, frame.w, r.x, r.w);
    axis(p.at.y, p.at.h, p.vertical, measured.h, frame.h, r.y, r.h);
    r.x += frame.x;
    r.y += frame.y;
    return Intersection(r, frame);
}

Rect TitleBar(const Window& w, const Rect& at) { return {at.x, at.y, at.w, std::min(w.title, at.h)}; }

std::array<Rect, 2> ReachPieces(const Rect& bar) {
    const int w = std::min(kReach, bar.w);
    return {Rect{bar.x, bar.y, w, bar.h}, Rect{std::max(bar.x, bar.right() - kReach - 3 * bar.h), bar.y, w, bar.h}};
}

// A rectangle moved, and made smaller if it must be, to lie inside `area`.
Rect FittedInto(const Rect& area, Rect r) {
    r.w = std::min(r.w, area.w);
    r.h = std::min(r.h, area.h);
    r.x = std::clamp(r.x, area.x, area.right() - r.w);
    r.y = std::clamp(r.y, area.y, area.bottom() - r.h);
    return r;
}

namespace {

int64_t Covered(const std::vector<Item>& items, const Rect& r, int64_t* parts = nullptr) {
    int64_t sum = 0;
    for (const Item& i : items) {
        const int64_t a = Overlap(i.at, r);
        sum += a;
        if (parts && i.part) *parts += a;
    }
    return sum;
}

bool HitsAll(const std::vector<Rect>& pieces, const Rect& r) {
    return !pieces.empty() && std::all_of(pieces.begin(), pieces.end(), [&](const Rect& p) { return Meets(p, r); });
}

// Whether the windows over a place at `r` leave no piece of its own title
// bar (of height `title`) to grab.
bool OwnBarHidden(const Scene& s, const Rect& r, int title) {
    if (s.over.empty()) return false;
    auto hidden = [&](const Rect& p) {
        return std::any_of(s.over.begin(), s.over.end(), [&](const Rect& o) { return Meets(o, p); });
    };
    const auto own = ReachPieces({r.x, r.y, r.w, title});
    return hidden(own[0]) && hidden(own[1]);
}

// The title bars `r` leaves without a piece to grab, its own included.
int64_t OutOfReach(const Scene& s, const Rect& r, int title) {
    int64_t n = OwnBarHidden(s, r, title) ? 1 : 0;
    for (const Bar& b : s.bars) n += HitsAll(b.free, r) ? 1 : 0;
    return n;
}

}  // namespace

// The cost of `c` in `out`; false as soon as it cannot be less than `best`.
bool Cheaper(const Scene& s, const Candidate& c, int title, const Preference& p, const Cost* best, Cost& out) {
    bool less = best == nullptr;
    auto tier = [&](int t, int64_t v) {
        out[t] = v;
        if (less) return true;
        if (v > (*best)[t]) return false;
        if (v < (*best)[t]) less = true;
        return true;
    };
    const Rect& r = c.at;
    int64_t parts = 0;  // of the device windows' bodies, what their parts take
    int64_t consoles = 0;
    return tier(kReachT, OutOfReach(s, r, title)) && tier(kPanelT, Covered(s.panels, r, &parts)) &&
           tier(kTableT, Covered(s.tables, r, &parts)) && tier(kTitleT, Covered(s.titles, r, &parts)) &&
           tier(kWindowT, Covered(s.windows, r)) && tier(kSizeT, c.shrink) &&
           (consoles = Covered(s.consoles, r, &parts), tier(kBodyT, Covered(s.body, r) - parts)) &&
           tier(kConsoleT, consoles) &&
           tier(kWantT, p.wanted ? std::abs(r.x - p.wanted->x) + std::abs(r.y - p.wanted->y) : 0) &&
           tier(kTieY, int64_t{p.y} * r.y) && tier(kTieX, int64_t{p.x} * r.x) && less;
}

bool Fits(const Scene& s, const Rect& r) {
    return Contains(s.area, r) && std::none_of(s.hard.begin(), s.hard.end(), [&](const Rect& h) { return Meets(h, r); });
}

int64_t Shrink(Size natural, Size s) { return std::max(0, natural.w - s.w) + std::max(0, natural.h - s.h); }

// The sizes a window may take, its natural size first, down to its least.
std::vector<Size> Sizes(Size natural, Size least, Size area) {
    natural = Bounded(natural, area);
    least = Bounded(least, natural);
    std::vector<Size> out;
    for (int k = 0; k <= kSteps; ++k) {
        const Size s{natural.w - (natural.w - least.w) * k / kSteps, natural.h - (natural.h - least.h) * k / kSteps};
        if (out.empty() || !(out.back() == s)) out.push_back(s);
    }
    return out;
}

namespace {

// The scene as seen by places within `band` (a row of them, with their own
// title bars of height `title` at its top).
void Across(const Scene& s, const Rect& band, int title, Scene& out) {
    for (auto* v : {&out.hard, &out.over}) v->clear();
    out.bars.clear();
    for (auto* v : {&out.panels, &out.tables, &out.windows, &out.titles, &out.consoles, &out.body}) v->clear();
    out.area = s.area;
    auto keep = [&](const Rect& r) { return r.y < band.bottom() && band.y < r.bottom(); };
    for (const Rect& r : s.hard)
        if (keep(r)) out.hard.push_back(r);
    // A bar counts where every piece of it lies across the row.
    for (const Bar& b : s.bars)
        if (std::all_of(b.free.begin(), b.free.end(), [&](const Rect& p) { return keep(p); })) out.bars.push_back(b);
    const Rect own{band.x, band.y, band.w, title};
    for (const Rect& r : s.over)
        if (Intersects(r, own)) out.over.push_back(r);
    if (!s.over.empty() && out.over.empty()) out.over.push_back({});  // (its own bar is checked, and free)
    const std::pair<const std::vector<Item>*, std::vector<Item>*> lists[] = {
        {&s.panels, &out.panels}, {&s.tables, &out.tables}, {&s.windows, &out.windows},
        {&s.titles, &out.titles}, {&s.consoles, &out.consoles}, {&s.body, &out.body}};
    for (const auto& [from, to] : lists)
        for (const Item& i : *from)
            if (keep(i.at)) to->push_back(i);
}

}  // namespace

// The best place in the scene for a window of these sizes: where the cost
// can change, against the area's edges and every part's, and where asked.
// With `bound`, only a place that gives up less than it.
std::optional<std::pair<Rect, Cost>> Search(const Scene& s, Size natural, const std::vector<Size>& sizes, int title,
                                            const Preference& p, std::optional<Cost> bound) {
    std::optional<std::pair<Rect, Cost>> best;
    if (bound) std::fill(bound->begin() + kGivenUp, bound->end(), std::numeric_limits<int64_t>::min());
    auto least = [&]() -> const Cost* { return best ? &best->second : bound ? &*bound : nullptr; };
    Cost cost{};
    Scene row;
    // Where the cost can change: a place's edges against the edges of what
    // it keeps clear of, either side, and of a console, over which a place
    // may go, its own edges too. Each with the rows of places it counts in.
    struct Edge {
        int at, from, to;
    };
    std::vector<Edge> xs, ys;
    auto each_rect = [&](const auto& f) {
        for (const Rect& r : s.hard) f(r, false);
        for (const Bar& b : s.bars)
            for (const Rect& r : b.free) f(r, false);
        // (The device windows' own edges are their title bars'.)
        for (const auto* items : {&s.panels, &s.tables, &s.windows, &s.titles})
            for (const Item& i : *items) f(i.at, false);
        for (const Item& i : s.consoles) f(i.at, true);
        for (const Rect& r : s.over) f(r, false);
    };
    // In the order of preference, so that a place that gives up nothing
    // ends the search (without a place asked for).
    auto order = [](std::vector<Edge>& v, int preference) {
        std::sort(v.begin(), v.end(), [&](const Edge& a, const Edge& b) {
            return preference < 0 ? a.at > b.at : a.at < b.at;
        });
    };
    constexpr int kAll = std::numeric_limits<int>::max();
    for (const Size& size : sizes) {
        const int64_t shrink = Shrink(natural, size);
        // Where nothing else is given up, a smaller size is no better.
        if (const Cost* b = least();
            b && std::all_of(b->begin(), b->begin() + kSizeT, [](int64_t v) { return v == 0; }) && (*b)[kSizeT] <= shrink)
            break;
        xs = {{s.area.x, -kAll, kAll}, {s.area.right() - size.w, -kAll, kAll}};
        ys = {{s.area.y, 0, 0}, {s.area.bottom() - size.h, 0, 0}};
        if (p.wanted) {
            xs.push_back({p.wanted->x, -kAll, kAll});
            ys.push_back({p.wanted->y, 0, 0});
        }
        each_rect([&](const Rect& r, bool over) {
            for (int x : {r.x - size.w, r.right()}) xs.push_back({x, r.y, r.bottom()});
            for (int y : {r.y - size.h, r.bottom()}) ys.push_back({y, 0, 0});
            if (!over) return;
            for (int x : {r.x, r.right() - size.w}) xs.push_back({x, r.y, r.bottom()});
            for (int y : {r.y, r.bottom() - size.h}) ys.push_back({y, 0, 0});
        });
        order(xs, p.x);
        order(ys, p.y);
        for (size_t n = 0; n < ys.size(); ++n) {
            const int y = ys[n].at;
            if ((n > 0 && ys[n - 1].at == y) || y < s.area.y || y + size.h > s.area.bottom()) continue;
            // Only what lies across this row of places counts in it.
            Across(s, {s.area.x, y, s.area.w, size.h}, title, row);
            bool tried = false;
            int last = 0;
            for (const Edge& e : xs) {
                if (e.from >= y + size.h || e.to <= y || (tried && e.at == last)) continue;
                tried = true;
                last = e.at;
                const Candidate c{{e.at, y, size.w, size.h}, shrink};
                if (e.at < s.area.x || c.at.right() > s.area.right() || !Fits(row, c.at)) continue;
                if (Cheaper(row, c, title, p, least(), cost)) {
                    best = std::make_pair(c.at, cost);
                    if (!p.wanted && shrink == 0 && NothingGivenUp(cost)) return best;
                }
            }
        }
    }
    return best;
}

bool LessGivenUp(const Cost& a, const Cost& b) {
    return std::lexicographical_compare(a.begin(), a.begin() + kGivenUp, b.begin(), b.begin() + kGivenUp);
}

bool NothingGivenUp(const Cost& c) {
    return std::all_of(c.begin(), c.begin() + kGivenUp, [](int64_t v) { return v == 0; });
}

// What `r` gives up in the scene, heaviest first.
std::vector<Concession> GivenUp(const Scene& s, const Rect& r, int title, int self, Size natural) {
    std::vector<Concession> out;
    auto add = [&](Gives what, int of) {
        const Concession c{what, of};
        if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
    };
    for (const Bar& b : s.bars)
        if (HitsAll(b.free, r)) add(Gives::Reach, b.of);
    if (OwnBarHidden(s, r, title)) add(Gives::Reach, self);
    auto each = [&](const std::vector<Item>& items, Gives what) {
        for (const Item& i : items)
            if (Intersects(i.at, r)) add(what, i.of);
    };
    each(s.panels, Gives::Panel);
    each(s.tables, Gives::Table);
    each(s.titles, Gives::TitleBar);
    each(s.windows, Gives::Window);
    if (r.w < natural.w || r.h < natural.h) add(Gives::Size, self);
    // (The body less its parts.)
    std::vector<std::pair<int, int64_t>> body;
    auto tally = [&](const std::vector<Item>& items, int sign) {
        for (const Item& i : items)
            if (i.part || sign > 0) {
                const int64_t a = Area(Intersection(i.at, r));
                if (a == 0) continue;
                auto it = std::find_if(body.begin(), body.end(), [&](const auto& b) { return b.first == i.of; });
                if (it == body.end()) it = body.insert(body.end(), {i.of, 0});
                it->second += sign * a;
            }
    };
    tally(s.body, 1);
    for (const auto* items : {&s.panels, &s.tables, &s.titles, &s.consoles}) tally(*items, -1);
    for (const auto& [of, area] : body)
        if (area > 0) add(Gives::Body, of);
    each(s.consoles, Gives::Console);
    return out;
}

}  // namespace platform::planner
