#pragma once
// Where every window of the bench goes: one plain function of the screen's
// available area, the main window and every open window (its kind, its
// smallest and natural size, the parts it must keep in view and where it is
// now), which returns every window's rectangle and what each place gives up.
// The windows are only measured and moved by their toolkit; no other rule
// moves one.
//
// The rules, in short:
//  - Device windows live in the main window's workspace. The windows of a
//    set-up open beside each other where they fit, else a title bar (or the
//    start of one) apart, the first ones sharing the top place when the
//    workspace holds fewer places than windows; each at its natural size,
//    or as far smaller (towards its least size: the console gives up lines
//    first) as the workspace needs. A device window opened later (a replayed
//    log, a New Nmea window) goes where it covers least of the others'
//    title bars, position panels, status lines and satellite tables, at its
//    natural size where that costs no more. The window in front lies wholly
//    in the workspace. A minimised one goes where it covers least, over a
//    console first.
//  - The other windows open over the workspace, at their contents' size
//    where the screen has room for them, covering nothing of these, in this
//    order of weight: a title bar left without a piece to grab, a position
//    panel, the results grid or a status line, a satellite table, a title
//    bar, another window, then their own size (down to their least), then a
//    device window's other parts, and last its console. A window keeps its
//    place while no other place gives up less of what was open before it
//    (the windows opened after it find room around it); one made smaller
//    grows back when room is made. Nothing ever covers the main window's
//    menus.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace platform::planner {

struct Point {
    int x = 0, y = 0;
    bool operator==(const Point&) const = default;
};

struct Size {
    int w = 0, h = 0;
    bool operator==(const Size&) const = default;
};

// Screen pixels; right() and bottom() are one past the last pixel.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    bool empty() const { return w <= 0 || h <= 0; }
    Size size() const { return {w, h}; }
    bool operator==(const Rect&) const = default;
};

bool Intersects(const Rect& a, const Rect& b);
Rect Intersection(const Rect& a, const Rect& b);
bool Contains(const Rect& outer, const Rect& inner);
int64_t Area(const Rect& r);

// What a window keeps in view.
enum class PartKind {
    Panel,       // a device window's position panel
    Grid,        // the results grid
    StatusLine,  // a device window's status line; the main window's status bar
    Table,       // a device window's satellite table
    Console,     // a device window's console: given up first
};

// How a part follows the edges of its window when the window is given
// another size: it keeps its distance from the left (top) edge, from the
// right (bottom) edge, or it stretches with the window.
enum class Anchor { Start, End, Stretch };

struct Part {
    PartKind kind = PartKind::Panel;
    Rect at;  // relative to the window's frame at its measured size
    Anchor horizontal = Anchor::Start;
    Anchor vertical = Anchor::Start;
};

enum class Kind {
    // In the workspace:
    Device,   // a receiver's NMEA window
    Debug,    // a receiver's debug window
    NewNmea,  // "New Nmea Window"
    Replay,   // the device window of a replayed log
    // Over it:
    Results,
    CommandPanel,
    Simulator,
    LabSat,
    ExternControl,
    TaskMonitor,
    ReplayControl,
    PositionChart,
    Help,     // the bench's help page
    Other,
};

bool InWorkspace(Kind kind);
const char* KindName(Kind kind);

struct Window {
    Kind kind = Kind::Other;
    std::string name;  // its caption, to say what a place gives up
    // Frame included: the least size at which every part it keeps in view
    // still shows whole, and the size of its contents (of a device window
    // placed before, the size its last plan called its own).
    Size least, natural;
    int title = 0;             // the height of its title bar, the top of its frame
    std::vector<Part> parts;   // what it keeps in view besides its title bar
    Size measured;             // the size its parts were measured at
    std::optional<Rect> now;   // where it is (its frame), once placed
    bool minimised = false;    // a device window shown as its title bar alone
    // The higher, the nearer the front: of the device windows among
    // themselves, and of the other windows among themselves.
    int64_t raised = 0;
    // Shown without taking the keys (the results grid): it may lie beneath
    // the windows opened before it, which must leave a piece of its title
    // bar to grab.
    bool behind = false;
    int owner = -1;            // a position chart: the index of its device window
    std::optional<Point> wanted;  // where its frame's top left is asked for
};

struct Desk {
    Rect screen;         // the available area
    Rect main;           // the main window's frame (empty: none)
    int mainTitle = 0;   // its title bar's height
    Rect menus;          // its menu bar: never covered
    Rect status;         // its status bar
    Rect workspace;      // where the device windows live
};

// What a window's place costs, heaviest first.
enum class Gives {
    Reach,      // a title bar left without a piece to grab (its own included)
    Panel,      // a position panel, the results grid or a status line
    Table,      // a satellite table
    TitleBar,   // part of a title bar
    Window,     // another window over the workspace
    Size,       // itself, made smaller than its contents
    Body,       // a device window's port settings, messages or empty room
    Console,    // a device window's console
};
const char* GivesName(Gives gives);

struct Concession {
    Gives what = Gives::Console;
    int of = -1;  // the window given up (-1: the main window; itself for Size)
    bool operator==(const Concession&) const = default;
};

struct Placement {
    Rect at;
    std::vector<Concession> gives;  // heaviest first; empty where it had room
    // A device window's size while no window over the workspace needs its
    // room: its natural size for the next plan (the size it grows back to).
    Size own;
};

struct Plan {
    std::vector<Placement> windows;  // one per window, in the order given
};

// `windows` in the order they were opened. Returns where each goes.
Plan PlanWindows(const Desk& desk, const std::vector<Window>& windows);

}  // namespace platform::planner
