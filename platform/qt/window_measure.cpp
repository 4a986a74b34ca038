#include "platform/qt/window_measure.h"

#include <QLayout>
#include <QStyle>
#include <QVariant>
#include <QWidget>
#include <QWindow>

#include "platform/qt/bench_window.h"

namespace platform {

namespace {
constexpr const char* kPlanned = "fixbenchPlanned";
constexpr const char* kPlannedSize = "fixbenchPlannedSize";
// A frame with a thinner top has no title bar (the offscreen platform's).
constexpr int kLeastTitleBar = 10;
}  // namespace

planner::Rect ToPlan(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRect FromPlan(const planner::Rect& r) { return {r.x, r.y, r.w, r.h}; }

int TitleBarOf(const QWidget& window) {
    if (window.isVisible() && window.windowHandle()) {
        const int top = window.windowHandle()->frameMargins().top();
        if (top >= kLeastTitleBar) return top;
    }
    return 0;
}

QMargins FrameMarginsOf(const QWidget& window, const QWidget* like) {
    for (const QWidget* w : {&window, like})
        if (w && TitleBarOf(*w) > 0) return w->windowHandle()->frameMargins();
    // (Offscreen, or before a window manager told: a title bar of the
    // style's height and a border.)
    return {4, window.style()->pixelMetric(QStyle::PM_TitleBarHeight) + 8, 4, 0};
}

planner::Window MeasureTopLevel(const QWidget& window, QMargins frame) {
    planner::Window w;
    w.name = window.windowTitle().toStdString();
    const QSize around(frame.left() + frame.right(), frame.top() + frame.bottom());
    const auto* bench = qobject_cast<const BenchWindow*>(&window);
    QSize natural = bench ? bench->ContentSize() : window.sizeHint();
    if (!natural.isValid()) natural = window.size();
    QSize least = bench ? bench->LeastSize() : window.minimumSizeHint();
    if (!least.isValid()) least = natural;
    // Resized since it was placed (its layout grew it to longer contents, a
    // person dragged its border): that is its size now.
    if (window.isVisible() && Planned(window) && window.size() != PlannedSize(window)) natural = window.size();
    w.natural = {natural.width() + around.width(), natural.height() + around.height()};
    w.least = {std::min(least.width(), natural.width()) + around.width(),
               std::min(least.height(), natural.height()) + around.height()};
    w.title = frame.top();
    w.measured = {window.width() + around.width(), window.height() + around.height()};
    if (bench) {
        // Laid out at its size now, even before it was first shown.
        if (QLayout* l = window.layout(); l && !window.isVisible()) l->activate();
        for (const auto& [kind, part] : bench->KeptInView())
            if (part && !part->isHidden()) {
                const QPoint at = part->mapTo(&window, QPoint(0, 0)) + QPoint(frame.left(), frame.top());
                w.parts.push_back({kind, {at.x(), at.y(), part->width(), part->height()}, planner::Anchor::Stretch,
                                   planner::Anchor::Stretch});
            }
        if (bench->AskedPlace()) w.wanted = planner::Point{bench->AskedPlace()->x(), bench->AskedPlace()->y()};
        w.raised = bench->Raised();
        w.behind = w.raised == 0;  // shown without taking the keys
    }
    if (window.isVisible() && Planned(window)) w.now = planner::Rect{window.x(), window.y(), w.measured.w, w.measured.h};
    return w;
}

void ApplyTopLevel(QWidget& window, const planner::Rect& at, QMargins frame) {
    const QSize client(std::max(1, at.w - frame.left() - frame.right()), std::max(1, at.h - frame.top() - frame.bottom()));
    if (window.size() != client) window.resize(client);
    // A window's position is its frame's.
    if (window.pos() != QPoint(at.x, at.y)) window.move(at.x, at.y);
    SetPlanned(window, true);
}

QSize PlannedSize(const QWidget& window) { return window.property(kPlannedSize).toSize(); }

bool Planned(const QWidget& window) { return window.property(kPlanned).toBool(); }
void SetPlanned(QWidget& window, bool planned) {
    window.setProperty(kPlanned, planned);
    // (As the window took it: no smaller than its layout allows.)
    if (planned) window.setProperty(kPlannedSize, window.size());
}

}  // namespace platform
