// The window planner on its own, over the bench's windows as they measure
// under openbox (its frames, the DejaVu fonts) at the lab's screen sizes:
// two and four receivers, the windows over the workspace (the results grid,
// the command panel, the simulator, LabSat, Extern Control, the task monitor
// and the replay's controls with the device window of a replayed log; the
// help page among the largest of them) opened in every order, then each
// receiver brought to the front. After
// every step each window lies on the screen, clear of the menus, at least
// at the size that shows its panels; no title bar is left without a piece
// to grab where a place could leave it one; a window opened where the
// screen has room for it covers nothing the engineer reads and has its
// contents' size; short of room it covers no position panel, results grid
// or status line where a place could spare them; and planning again moves
// nothing. Then the cases seen on the lab's screens, one by one.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/window_planner.h"

namespace window_order_test {
namespace {

namespace wp = platform::planner;
using wp::Kind;
using wp::Rect;
using wp::Size;

// The main window as the bench opens it, under openbox.
struct Screen {
    const char* name;
    Rect screen, main, menus, status, workspace;
    Size device;  // a device window's natural size (the screen caps its hint)
};
constexpr Screen kSmallLaptop{"1280x800", {0, 0, 1280, 800},   {0, 0, 1256, 785},   {1, 20, 1254, 19},
                              {1, 758, 1254, 22}, {1, 39, 1254, 719}, {1288, 828}};
constexpr Screen kLaptop{"1366x768", {0, 0, 1366, 768},   {0, 0, 1340, 754},   {1, 20, 1338, 19},
                         {1, 727, 1338, 22}, {1, 39, 1338, 688}, {1359, 796}};
constexpr Screen kBench{"1600x1000", {0, 0, 1600, 1000}, {0, 0, 1570, 975},   {1, 20, 1568, 19},
                        {1, 948, 1568, 22}, {1, 39, 1568, 909}, {1359, 881}};
constexpr Screen kWide{"1920x1080", {0, 0, 1920, 1080},  {0, 0, 1883, 1051},  {1, 20, 1881, 19},
                       {1, 1024, 1881, 22}, {1, 39, 1881, 985}, {1359, 881}};
constexpr int kMainTitle = 20, kTitle = 20, kDeviceTitle = 24;

// A device window at its natural size: the panels of its top row right of
// the console, the satellite table and the status line at its bottom.
wp::Window DeviceWindow(Kind kind, const std::string& name, Size natural) {
    wp::Window w;
    w.kind = kind;
    w.name = name;
    w.natural = w.measured = natural;
    w.least = {1223, 653};
    w.title = kDeviceTitle;
    const int W = natural.w, H = natural.h;
    w.parts = {{wp::PartKind::Panel, {W - 541, 30, 531, H - 416}, wp::Anchor::End, wp::Anchor::Start},
               {wp::PartKind::Table, {10, H - 360, 1075, 329}, wp::Anchor::Start, wp::Anchor::End},
               {wp::PartKind::StatusLine, {4, H - 23, W - 8, 19}, wp::Anchor::Stretch, wp::Anchor::End},
               {wp::PartKind::Console, {270, 30, W - 818, H - 416}, wp::Anchor::Stretch, wp::Anchor::Stretch}};
    return w;
}

// A window over the workspace, frame included.
wp::Window ToolWindow(Kind kind, Size natural, Size least) {
    wp::Window w;
    w.kind = kind;
    w.name = wp::KindName(kind);
    w.natural = w.measured = natural;
    w.least = least;
    w.title = kTitle;
    if (kind == Kind::Results)  // its grid fills it
        w.parts = {{wp::PartKind::Grid, {7, 26, natural.w - 14, natural.h - 37}, wp::Anchor::Stretch, wp::Anchor::Stretch}};
    return w;
}

wp::Window ToolWindow(Kind kind, int receivers) {
    switch (kind) {
        case Kind::Results:  // the device columns of the session
            return receivers > 2 ? ToolWindow(kind, {746, 445}, {478, 273}) : ToolWindow(kind, {444, 445}, {362, 273});
        case Kind::CommandPanel: return ToolWindow(kind, {769, 300}, {713, 266});
        case Kind::Simulator: return ToolWindow(kind, {746, 298}, {622, 298});
        case Kind::LabSat: return ToolWindow(kind, {472, 230}, {472, 230});
        case Kind::ExternControl: return ToolWindow(kind, {430, 194}, {430, 194});
        case Kind::TaskMonitor: return ToolWindow(kind, {322, 225}, {322, 225});
        case Kind::ReplayControl: return ToolWindow(kind, {590, 143}, {590, 143});  // its player
        case Kind::PositionChart: return ToolWindow(kind, {602, 705}, {422, 505});
        case Kind::Help: return ToolWindow(kind, {540, 585}, {362, 225});  // 52 em by 40 lines of its page
        default: return ToolWindow(kind, {400, 300}, {400, 300});
    }
}

constexpr std::array<Kind, 7> kTools = {Kind::Results,       Kind::CommandPanel, Kind::Simulator, Kind::LabSat,
                                        Kind::ExternControl, Kind::TaskMonitor,  Kind::ReplayControl};
// The help page with the largest of the others (every order of all eight
// would take too long to walk).
constexpr std::array<Kind, 5> kWithHelp = {Kind::Results, Kind::CommandPanel, Kind::Simulator, Kind::ReplayControl,
                                           Kind::Help};

std::string Describe(const Rect& r) {
    return std::to_string(r.w) + "x" + std::to_string(r.h) + "+" + std::to_string(r.x) + "+" + std::to_string(r.y);
}

// The bench's windows as the main window keeps them between plans: each
// placed where the last plan put it, a device window's own size as its
// natural one, and the order the device windows came to the front.
class Bench {
public:
    Bench(const Screen& s, int receivers) : screen_(s), receivers_(receivers) {
        desk.screen = s.screen;
        desk.main = s.main;
        desk.mainTitle = kMainTitle;
        desk.menus = s.menus;
        desk.status = s.status;
        desk.workspace = s.workspace;
        for (int r = 0; r < receivers; ++r) {
            windows.push_back(DeviceWindow(Kind::Device, "RCV" + std::to_string(r + 1), s.device));
            windows.back().raised = ++raised_;
        }
        Plan();
    }

    int Open(Kind kind) {
        if (kind == Kind::ReplayControl) {  // "Done": the replayed log's window opens beneath it
            windows.push_back(DeviceWindow(Kind::Replay, "replay", screen_.device));
            windows.back().raised = ++raised_;
        }
        windows.push_back(ToolWindow(kind, receivers_));
        // In front of the others, but the results grid: it opens without
        // taking the keys, beneath them.
        windows.back().behind = kind == Kind::Results;
        windows.back().raised = windows.back().behind ? 0 : ++raised_;
        return static_cast<int>(windows.size()) - 1;
    }
    void ToFront(int i) { windows[static_cast<size_t>(i)].raised = ++raised_; }
    void Close(int i) { windows.erase(windows.begin() + i); }

    // Planned and applied as the main window applies a plan.
    const wp::Plan& Plan() {
        plan = wp::PlanWindows(desk, windows);
        for (size_t i = 0; i < windows.size(); ++i) {
            wp::Window& w = windows[i];
            w.now = plan.windows[i].at;
            w.wanted.reset();
            if (wp::InWorkspace(w.kind) && !w.minimised) w.natural = plan.windows[i].own;
        }
        return plan;
    }

    int Front() const {
        int front = -1;
        for (size_t i = 0; i < windows.size(); ++i)
            if (wp::InWorkspace(windows[i].kind) && !windows[i].minimised &&
                (front < 0 || windows[i].raised > windows[static_cast<size_t>(front)].raised))
                front = static_cast<int>(i);
        return front;
    }
    Rect PartOf(int i, wp::PartKind kind) const {
        const wp::Window& w = windows[static_cast<size_t>(i)];
        for (const wp::Part& p : w.parts)
            if (p.kind == kind) {
                const Rect at = *w.now;
                Rect r = p.at;
                if (p.horizontal == wp::Anchor::End) r.x += at.w - w.measured.w;
                if (p.horizontal == wp::Anchor::Stretch) r.w += at.w - w.measured.w;
                if (p.vertical == wp::Anchor::End) r.y += at.h - w.measured.h;
                if (p.vertical == wp::Anchor::Stretch) r.h += at.h - w.measured.h;
                return {at.x + r.x, at.y + r.y, r.w, r.h};
            }
        return {};
    }

    const Screen& screen_;
    int receivers_;
    wp::Desk desk;
    std::vector<wp::Window> windows;
    wp::Plan plan;
    int64_t raised_ = 0;
};

bool Covers(const std::vector<wp::Concession>& gives, wp::Gives what, int of = -2) {
    return std::any_of(gives.begin(), gives.end(), [&](const wp::Concession& c) { return c.what == what && (of == -2 || c.of == of); });
}

// Free room on the screen, read independently of the planner: a grid of
// 8-pixel cells, each taken when anything that must stay in view touches it.
class Room {
public:
    explicit Room(const Rect& screen) : screen_(screen), cols_(screen.w / kCell + 1), rows_(screen.h / kCell + 1) {
        taken_.assign(static_cast<size_t>(cols_ * rows_), 0);
    }
    void Take(const Rect& r) {
        if (r.empty()) return;
        for (int y = std::max(0, (r.y - screen_.y) / kCell); y <= std::min(rows_ - 1, (r.bottom() - 1 - screen_.y) / kCell); ++y)
            for (int x = std::max(0, (r.x - screen_.x) / kCell); x <= std::min(cols_ - 1, (r.right() - 1 - screen_.x) / kCell); ++x)
                taken_[static_cast<size_t>(y * cols_ + x)] = 1;
    }
    // Whether a rectangle of `size` fits somewhere on whole free cells
    // (where `also` accepts it).
    bool Fits(Size size, const std::function<bool(const Rect&)>& also = {}) {
        std::vector<int> sum(static_cast<size_t>((cols_ + 1) * (rows_ + 1)), 0);
        auto at = [&](int x, int y) -> int& { return sum[static_cast<size_t>(y * (cols_ + 1) + x)]; };
        for (int y = 0; y < rows_; ++y)
            for (int x = 0; x < cols_; ++x)
                at(x + 1, y + 1) = taken_[static_cast<size_t>(y * cols_ + x)] + at(x, y + 1) + at(x + 1, y) - at(x, y);
        const int w = (size.w + kCell - 1) / kCell + 1, h = (size.h + kCell - 1) / kCell + 1;  // whole cells
        for (int y = 0; y + h <= rows_; ++y)
            for (int x = 0; x + w <= cols_; ++x)
                if (at(x + w, y + h) - at(x, y + h) - at(x + w, y) + at(x, y) == 0 &&
                    (x + 1) * kCell + size.w <= screen_.w && (y + 1) * kCell + size.h <= screen_.h &&
                    (!also || also({screen_.x + (x + 1) * kCell, screen_.y + (y + 1) * kCell, size.w, size.h})))
                    return true;
        return false;
    }

private:
    static constexpr int kCell = 8;
    Rect screen_;
    int cols_, rows_;
    std::vector<char> taken_;
};

// Of a title bar: the start of its caption and the piece before its buttons.
std::array<Rect, 2> Pieces(const Rect& bar) {
    return {Rect{bar.x, bar.y, 40, bar.h}, Rect{bar.right() - 40 - 3 * bar.h, bar.y, 40, bar.h}};
}

// What a window over the workspace opened last must leave in view: the
// device windows' panels, tables, status lines and title bars where no
// device window above hides them, the main window's, the other windows over
// the workspace (grid and title bars first); `reach`: only the pieces of
// title bars that leave each one to grab, and the panels, grid and status
// lines.
void TakeWhatIsRead(const Bench& b, int self, Room& room, bool heavy_only) {
    std::vector<int> devices;
    for (size_t i = 0; i < b.windows.size(); ++i)
        if (wp::InWorkspace(b.windows[i].kind)) devices.push_back(static_cast<int>(i));
    std::stable_sort(devices.begin(), devices.end(), [&](int a, int c) {
        const auto& x = b.windows[static_cast<size_t>(a)];
        const auto& y = b.windows[static_cast<size_t>(c)];
        return std::make_pair(x.minimised, x.raised) < std::make_pair(y.minimised, y.raised);
    });
    auto hidden_by_devices = [&](size_t n, const Rect& r) {
        for (size_t m = n + 1; m < devices.size(); ++m)
            if (wp::Intersects(*b.windows[static_cast<size_t>(devices[m])].now, r)) return true;
        return false;
    };
    // A part where no device window above hides it.
    auto take_shown = [&](size_t n, const Rect& r) {
        std::vector<Rect> shown{wp::Intersection(r, b.desk.workspace)};
        for (size_t m = n + 1; m < devices.size(); ++m) {
            const Rect above = *b.windows[static_cast<size_t>(devices[m])].now;
            std::vector<Rect> left;
            for (const Rect& piece : shown) {
                const Rect cut = wp::Intersection(piece, above);
                if (cut.empty()) {
                    left.push_back(piece);
                    continue;
                }
                for (const Rect& part : {Rect{piece.x, piece.y, piece.w, cut.y - piece.y},
                                         Rect{piece.x, cut.bottom(), piece.w, piece.bottom() - cut.bottom()},
                                         Rect{piece.x, cut.y, cut.x - piece.x, cut.h},
                                         Rect{cut.right(), cut.y, piece.right() - cut.right(), cut.h}})
                    if (!part.empty()) left.push_back(part);
            }
            shown = std::move(left);
        }
        for (const Rect& piece : shown) room.Take(piece);
    };
    for (size_t n = 0; n < devices.size(); ++n) {
        const int i = devices[n];
        const wp::Window& w = b.windows[static_cast<size_t>(i)];
        const Rect bar{w.now->x, w.now->y, w.now->w, w.title};
        for (const Rect& piece : Pieces(bar))
            if (!hidden_by_devices(n, piece) && wp::Contains(b.desk.workspace, piece)) room.Take(piece);
        if (!heavy_only) take_shown(n, bar);
        for (wp::PartKind kind : {wp::PartKind::Panel, wp::PartKind::StatusLine, wp::PartKind::Table})
            if (!heavy_only || kind != wp::PartKind::Table) take_shown(n, b.PartOf(i, kind));
    }
    room.Take(b.desk.menus);
    room.Take(b.desk.status);
    for (const Rect& piece : Pieces({b.desk.main.x, b.desk.main.y, b.desk.main.w, kMainTitle})) room.Take(piece);
    if (!heavy_only) room.Take({b.desk.main.x, b.desk.main.y, b.desk.main.w, kMainTitle});
    for (size_t i = 0; i < b.windows.size(); ++i) {
        const wp::Window& w = b.windows[i];
        if (wp::InWorkspace(w.kind) || static_cast<int>(i) == self) continue;
        for (const Rect& piece : Pieces({w.now->x, w.now->y, w.now->w, w.title})) room.Take(piece);
        if (!heavy_only) room.Take(*w.now);
        else if (w.kind == Kind::Results) room.Take(b.PartOf(static_cast<int>(i), wp::PartKind::Grid));
    }
}

// Every window on the screen, clear of the menus, at least at its least
// size; every title bar over the workspace keeps a piece to grab, and so
// does the front device window's.
void ExpectEveryWindowSound(const Bench& b) {
    for (size_t i = 0; i < b.windows.size(); ++i) {
        const wp::Window& w = b.windows[i];
        const Rect at = b.plan.windows[i].at;
        SCOPED_TRACE(w.name + " at " + Describe(at));
        if (wp::InWorkspace(w.kind)) {
            if (static_cast<int>(i) == b.Front()) {
                EXPECT_TRUE(wp::Contains(b.desk.workspace, at)) << "out of the workspace";
            }
            if (!w.minimised) {
                EXPECT_TRUE(at.w >= w.least.w && at.h >= w.least.h) << "smaller than its panels need";
            }
            continue;
        }
        EXPECT_TRUE(wp::Contains(b.desk.screen, at)) << "off the screen";
        EXPECT_FALSE(wp::Intersects(at, b.desk.menus)) << "over the menus";
        EXPECT_TRUE(at.w >= w.least.w && at.h >= w.least.h) << "smaller than its least size";
        // Its title bar: the windows nearer the front lie over it (all the
        // others over one opened beneath them).
        bool reach = false;
        for (const Rect& piece : Pieces({at.x, at.y, at.w, w.title})) {
            bool free = true;
            for (size_t j = 0; j < b.windows.size(); ++j) {
                const wp::Window& o = b.windows[j];
                const bool over = j != i && !wp::InWorkspace(o.kind) && (w.behind || (o.raised > w.raised && !o.behind));
                free = free && !(over && wp::Intersects(b.plan.windows[j].at, piece));
            }
            reach = reach || free;
        }
        EXPECT_TRUE(reach) << "its title bar has no piece left to grab";
    }
}

// The window opened last: where the screen has room for it whole, it
// covers nothing read and has its contents' size; else, where a place of
// its least size spares every panel, the results grid, the status lines
// and a piece of every title bar, it spares them too.
void ExpectOpenedWhereRoomAllows(const Bench& b, int opened) {
    const wp::Window& w = b.windows[static_cast<size_t>(opened)];
    const wp::Placement& p = b.plan.windows[static_cast<size_t>(opened)];
    SCOPED_TRACE(w.name + " opened at " + Describe(p.at));
    Room all(b.desk.screen);
    TakeWhatIsRead(b, opened, all, false);
    if (all.Fits(w.natural)) {
        EXPECT_EQ(p.at.size(), w.natural) << "room for it whole, yet not at its contents' size";
        for (const wp::Concession& c : p.gives)
            EXPECT_TRUE(c.what == wp::Gives::Body || c.what == wp::Gives::Console)
                << "room for it, yet it gives up " << wp::GivesName(c.what) << " of " << c.of;
        return;
    }
    Room heavy(b.desk.screen);
    TakeWhatIsRead(b, opened, heavy, true);
    // Opened beneath the others (the results grid), a piece of its own title
    // bar left to grab.
    auto own_bar = [&](const Rect& r) {
        if (!w.behind) return true;
        const auto own = Pieces({r.x, r.y, r.w, w.title});
        return std::any_of(own.begin(), own.end(), [&](const Rect& piece) {
            for (int j = 0; j < opened; ++j)
                if (!wp::InWorkspace(b.windows[static_cast<size_t>(j)].kind) &&
                    wp::Intersects(b.plan.windows[static_cast<size_t>(j)].at, piece))
                    return false;
            return true;
        });
    };
    if (heavy.Fits(w.least, own_bar)) {
        EXPECT_FALSE(Covers(p.gives, wp::Gives::Reach)) << "leaves a title bar out of reach where it need not";
        EXPECT_FALSE(Covers(p.gives, wp::Gives::Panel)) << "covers a panel, the grid or a status line where it need not";
    }
}

void ExpectStable(Bench& b) {
    const wp::Plan before = b.plan;
    b.Plan();
    for (size_t i = 0; i < b.windows.size(); ++i)
        EXPECT_EQ(b.plan.windows[i].at, before.windows[i].at) << b.windows[i].name << " moved when nothing changed";
}

// The windows over the workspace opened in every order (a tree of the
// orders' common beginnings), each receiver brought to the front at the end.
class EveryOrder : public ::testing::TestWithParam<std::tuple<const Screen*, int>> {
protected:
    void Walk(Bench b, std::vector<Kind> left, std::string order) {
        if (HasFailure()) return;  // one order's report is enough to read
        if (left.empty()) {
            ExpectStable(b);
            // The first receiver, at the back, brought to the front.
            SCOPED_TRACE(order + ", RCV1 to the front");
            b.ToFront(0);
            b.Plan();
            ExpectEveryWindowSound(b);
            ++orders_;
            return;
        }
        for (size_t k = 0; k < left.size(); ++k) {
            Bench next = b;
            const std::string here = order + (order.empty() ? "" : ", ") + wp::KindName(left[k]);
            SCOPED_TRACE(here);
            const int opened = next.Open(left[k]);
            next.Plan();
            ExpectEveryWindowSound(next);
            ExpectOpenedWhereRoomAllows(next, opened);
            std::vector<Kind> rest = left;
            rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(k));
            Walk(next, rest, here);
        }
    }
    int orders_ = 0;
};

TEST_P(EveryOrder, EveryWindowFindsItsPlace) {
    const auto [screen, receivers] = GetParam();
    SCOPED_TRACE(std::string(screen->name) + ", " + std::to_string(receivers) + " receivers");
    Bench b(*screen, receivers);
    ExpectEveryWindowSound(b);
    Walk(b, {kTools.begin(), kTools.end()}, "");
    if (!HasFailure()) {
        EXPECT_EQ(orders_, 5040);
    }
}

TEST_P(EveryOrder, TheHelpPageFindsItsPlaceAmongTheOthers) {
    const auto [screen, receivers] = GetParam();
    SCOPED_TRACE(std::string(screen->name) + ", " + std::to_string(receivers) + " receivers");
    Bench b(*screen, receivers);
    Walk(b, {kWithHelp.begin(), kWithHelp.end()}, "");
    if (!HasFailure()) {
        EXPECT_EQ(orders_, 120);
    }
}

INSTANTIATE_TEST_SUITE_P(LabScreens, EveryOrder,
                         ::testing::Combine(::testing::Values(&kSmallLaptop, &kLaptop, &kBench, &kWide),
                                            ::testing::Values(2, 4)),
                         [](const auto& info) {
                             const Screen* s = std::get<0>(info.param);
                             std::string name = s->name;
                             std::replace(name.begin(), name.end(), 'x', '_');
                             return "Screen" + name + "_" + std::to_string(std::get<1>(info.param)) + "Receivers";
                         });

// What the plan gives `of` from window `i`.
std::vector<wp::Gives> GivenTo(const Bench& b, int i, int of) {
    std::vector<wp::Gives> out;
    for (const wp::Concession& c : b.plan.windows[static_cast<size_t>(i)].gives)
        if (c.of == of) out.push_back(c.what);
    return out;
}

bool GivesAny(const Bench& b, int i, int of, std::initializer_list<wp::Gives> what) {
    const std::vector<wp::Gives> given = GivenTo(b, i, of);
    return std::any_of(what.begin(), what.end(),
                       [&](wp::Gives g) { return std::find(given.begin(), given.end(), g) != given.end(); });
}

int OpenAndPlan(Bench& b, Kind kind) {
    const int i = b.Open(kind);
    b.Plan();
    return i;
}

// The cases seen under openbox, each as it was seen.
TEST(LabCases, WhatWasSeenNoLongerHappens) {
    using G = wp::Gives;
    {
        SCOPED_TRACE("1366x768, four receivers, Start then the Command Panel: no title bar hidden, no panel covered");
        Bench b(kLaptop, 4);
        const int results = OpenAndPlan(b, Kind::Results);
        const int panel = OpenAndPlan(b, Kind::CommandPanel);
        ExpectEveryWindowSound(b);
        for (int w : {results, panel}) EXPECT_FALSE(Covers(b.plan.windows[static_cast<size_t>(w)].gives, G::Panel));
        EXPECT_FALSE(GivesAny(b, results, b.Front(), {G::Table}));
    }
    {
        SCOPED_TRACE("1280x800, four receivers: the simulator and LabSat leave the status lines in view");
        Bench b(kSmallLaptop, 4);
        OpenAndPlan(b, Kind::Results);
        for (Kind k : {Kind::Simulator, Kind::LabSat}) {
            const int w = OpenAndPlan(b, k);
            EXPECT_FALSE(Covers(b.plan.windows[static_cast<size_t>(w)].gives, G::Panel)) << wp::KindName(k);
            EXPECT_FALSE(GivesAny(b, w, -1, {G::Panel})) << wp::KindName(k) << " over the main window's status bar";
        }
        ExpectEveryWindowSound(b);
    }
    {
        SCOPED_TRACE("1600x1000, four receivers: the Command Panel leaves RCV4's table in view");
        Bench b(kBench, 4);
        const int panel = OpenAndPlan(b, Kind::CommandPanel);
        EXPECT_FALSE(GivesAny(b, panel, b.Front(), {G::Panel, G::Table, G::TitleBar, G::Reach}));
        EXPECT_EQ(b.plan.windows[static_cast<size_t>(panel)].at.size(), b.windows[static_cast<size_t>(panel)].natural);
    }
    {
        SCOPED_TRACE("1920x1080, two receivers: a New Nmea window opened and closed, RCV1 brought to the front");
        Bench b(kWide, 2);
        for (Kind k : {Kind::Results, Kind::CommandPanel, Kind::ExternControl}) OpenAndPlan(b, k);
        b.windows.push_back(DeviceWindow(Kind::NewNmea, "NMEA WINDOW", kWide.device));
        b.windows.back().raised = ++b.raised_;
        b.Plan();
        b.Close(static_cast<int>(b.windows.size()) - 1);
        b.Plan();
        b.ToFront(0);
        b.Plan();
        ExpectEveryWindowSound(b);
        for (size_t i = 2; i < b.windows.size(); ++i)
            EXPECT_FALSE(GivesAny(b, static_cast<int>(i), 0, {G::Panel, G::Table, G::TitleBar, G::Reach}))
                << b.windows[i].name << " over RCV1";
    }
    {
        SCOPED_TRACE("1366x768, two receivers, Extern Control and the Command Panel, then Start");
        Bench b(kLaptop, 2);
        OpenAndPlan(b, Kind::ExternControl);
        OpenAndPlan(b, Kind::CommandPanel);
        const int results = OpenAndPlan(b, Kind::Results);
        ExpectEveryWindowSound(b);
        for (int rcv : {0, 1}) EXPECT_FALSE(GivesAny(b, results, rcv, {G::TitleBar, G::Reach})) << "RCV" << rcv + 1;
    }
    {
        SCOPED_TRACE("1366x768: Position Chart ticked in the front device window");
        Bench b(kLaptop, 2);
        const int chart = b.Open(Kind::PositionChart);
        b.windows.back().owner = b.Front();
        b.Plan();
        ExpectEveryWindowSound(b);
        EXPECT_FALSE(GivesAny(b, chart, b.Front(), {G::Panel, G::Reach}));
    }
    {
        SCOPED_TRACE("1366x768, four receivers: Log Files Replay widened by a long file name");
        Bench b(kLaptop, 4);
        const int replay = b.Open(Kind::Other);
        b.windows.back() = ToolWindow(Kind::ReplayControl, {554, 266}, {554, 225});  // its file list
        b.Plan();
        b.windows.back().natural.w = 567;  // (resized by its layout: the planner takes it as it is)
        b.windows.back().now->w = 567;
        b.Plan();
        EXPECT_FALSE(Covers(b.plan.windows[static_cast<size_t>(replay)].gives, G::Panel));
        ExpectEveryWindowSound(b);
    }
    {
        SCOPED_TRACE("1366x768, two receivers, a session stopped, the instruments and the replay open, then ? > Help");
        Bench b(kLaptop, 2);
        const int results = OpenAndPlan(b, Kind::Results);
        for (Kind k : {Kind::Simulator, Kind::CommandPanel, Kind::ReplayControl}) OpenAndPlan(b, k);
        const int help = OpenAndPlan(b, Kind::Help);
        ExpectEveryWindowSound(b);
        const wp::Placement& p = b.plan.windows[static_cast<size_t>(help)];
        EXPECT_FALSE(Covers(p.gives, G::Reach)) << "a title bar left without a piece to grab";
        EXPECT_FALSE(Covers(p.gives, G::Panel)) << "over a position panel, the results grid or a status line";
        EXPECT_FALSE(Covers(p.gives, G::Table)) << "over a satellite table";
        EXPECT_FALSE(wp::Intersects(p.at, b.PartOf(results, wp::PartKind::Grid))) << "over the results grid";
        EXPECT_GE(p.at.w, b.windows[static_cast<size_t>(help)].least.w);
        EXPECT_GE(p.at.h, b.windows[static_cast<size_t>(help)].least.h);
    }
    {
        SCOPED_TRACE("1920x1080, two receivers: ? > Help alone gives up its own size before anything read");
        Bench b(kWide, 2);
        const int help = OpenAndPlan(b, Kind::Help);
        ExpectEveryWindowSound(b);
        const wp::Placement& p = b.plan.windows[static_cast<size_t>(help)];
        for (const wp::Concession& c : p.gives)
            EXPECT_TRUE(c.what == G::Size || c.what == G::Body || c.what == G::Console)
                << wp::GivesName(c.what) << " of " << c.of;
    }
    {
        SCOPED_TRACE("1366x768, four receivers: RCV2 minimised, where the workspace puts its icon");
        Bench b(kLaptop, 4);
        wp::Window& icon = b.windows[1];
        icon.minimised = true;
        icon.natural = icon.least = icon.measured = {196, 24};
        icon.title = 24;
        icon.parts.clear();
        icon.now = Rect{b.desk.workspace.x, b.desk.workspace.bottom() - 24, 196, 24};
        b.Plan();
        EXPECT_FALSE(GivesAny(b, 1, b.Front(), {G::Panel, G::Table, G::Reach}));
    }
}

}  // namespace
}  // namespace window_order_test
