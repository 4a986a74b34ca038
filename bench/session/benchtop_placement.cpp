// Where the main window's windows go: every device window in the workspace
// (live and replayed) and every window over it (the results grid, the
// command panel, the instruments, the task monitor, the replay's controls,
// the position windows, the help page) is measured here, planned in one go
// by the window planner, and the plan applied. Nothing else moves them.
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QScreen>
#include <QStatusBar>
#include <QTimer>
#include <QVariant>
#include <QWindow>

#include <algorithm>
#include <string_view>
#include <utility>

#include "bench/session/benchtop.h"
#include "platform/core/window_planner.h"
#include "platform/qt/window_measure.h"

namespace bench {

namespace {

namespace wp = platform::planner;

// The order the windows over the workspace were shown in.
constexpr const char* kOpened = "fixbenchOpened";
// A device window's size while no window over the workspace needs its room.
constexpr const char* kOwnSize = "fixbenchOwnSize";

// A device window's parts, by the names its window gives them, and how
// each follows the window's edges when the window is resized: the panels
// of the top row keep to the right of the console, which gives up room
// first, and the satellite table and status line keep to the bottom.
struct DevicePart {
    const char* name;
    wp::PartKind kind;
    wp::Anchor horizontal, vertical;
};
constexpr DevicePart kDeviceParts[] = {
    {"DataPanel", wp::PartKind::Panel, wp::Anchor::End, wp::Anchor::Start},
    {"SatTable", wp::PartKind::Table, wp::Anchor::Start, wp::Anchor::End},
    {"StatusBar1", wp::PartKind::StatusLine, wp::Anchor::Stretch, wp::Anchor::End},
    {"Frame2", wp::PartKind::Console, wp::Anchor::Stretch, wp::Anchor::Stretch},
};

wp::Kind KindOf(const QWidget& window) {
    static const std::pair<std::string_view, wp::Kind> kKinds[] = {
        {"Results", wp::Kind::Results},         {"CommandPanel", wp::Kind::CommandPanel},
        {"SimMng", wp::Kind::Simulator},        {"LabSatMng", wp::Kind::LabSat},
        {"ExtControl", wp::Kind::ExternControl}, {"TaskMonitor", wp::Kind::TaskMonitor},
        {"Replay", wp::Kind::ReplayControl},    {"PosChart", wp::Kind::PositionChart},
        {"Help", wp::Kind::Help},
    };
    const std::string name = window.objectName().toStdString();
    for (const auto& [object, kind] : kKinds)
        if (name == object) return kind;
    return wp::Kind::Other;
}

// Tells the main window of what changes where its windows go.
class PlanTrigger : public QObject {
public:
    PlanTrigger(QObject* parent, std::function<void()> changed) : QObject(parent), changed_(std::move(changed)) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Show:
            case QEvent::Hide:
            case QEvent::WindowStateChange:
            case QEvent::Resize:
            case QEvent::Move:
                changed_();
                break;
            default: break;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> changed_;
};

}  // namespace

void Benchtop::WatchForPlan(QObject* watched) {
    if (!plan_trigger_) plan_trigger_ = new PlanTrigger(this, [this] { QueuePlan(); });
    watched->installEventFilter(plan_trigger_);
    if (auto* sub = qobject_cast<QMdiSubWindow*>(watched))
        connect(sub, &QObject::destroyed, this, [this] { QueuePlan(); });
}

void Benchtop::QueuePlan() {
    if (plan_queued_ || planning_ || unloaded_) return;
    plan_queued_ = true;
    QTimer::singleShot(0, this, [this] {
        plan_queued_ = false;
        PlanWindows();
    });
}

void Benchtop::PlaceBenchWindow(QWidget& window) { PlanWindows(&window); }

void Benchtop::BenchWindowChanged(QWidget&) { QueuePlan(); }

void Benchtop::PlanWindows(QWidget* showing) {
    if (planning_ || unloaded_) return;
    planning_ = true;
    struct Done {  // whatever happens, the next change is planned again
        bool& flag;
        ~Done() { flag = false; }
    } done{planning_};
    // Windows just shown lay their panels out on the next turn of the event
    // loop: they are laid out now, where they will be read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    wp::Desk desk;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    desk.screen = platform::ToPlan(screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000));
    const QPoint origin = mdi_->viewport()->mapToGlobal(QPoint(0, 0));
    if (isVisible()) {
        desk.main = platform::ToPlan(frameGeometry());
        desk.mainTitle = platform::TitleBarOf(*this);
        if (QWidget* bar = menuWidget(); bar && bar->isVisible())
            desk.menus = platform::ToPlan(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
        if (QStatusBar* bar = statusBar(); bar && bar->isVisible())
            desk.status = platform::ToPlan(QRect(bar->mapToGlobal(QPoint(0, 0)), bar->size()));
        // All of it, with the room of scroll bars that windows out of it
        // (about to be placed) may have brought.
        desk.workspace = platform::ToPlan(QRect(origin, mdi_->contentsRect().size()));
    }

    std::vector<wp::Window> windows;
    std::vector<QMdiSubWindow*> subs;
    std::vector<std::pair<QWidget*, QMargins>> over;
    // The device windows, in the order they were made.
    const QList<QMdiSubWindow*> stack = mdi_->subWindowList(QMdiArea::StackingOrder);
    if (isVisible())
        for (QMdiSubWindow* sub : mdi_->subWindowList(QMdiArea::CreationOrder)) {
            if (!sub->isVisible() || !sub->widget()) continue;
            windows.push_back(MeasureDeviceWindow(*sub, stack.indexOf(sub)));
            subs.push_back(sub);
        }
    // The windows over the workspace, in the order they were shown.
    std::vector<platform::BenchWindow*> shown;
    for (platform::BenchWindow* w : findChildren<platform::BenchWindow*>()) {
        if (!w->isWindow() || !(w->isVisible() || w == showing)) continue;
        if (w == showing || !platform::Planned(*w) || !w->property(kOpened).isValid())
            w->setProperty(kOpened, ++opened_);
        shown.push_back(w);
    }
    std::stable_sort(shown.begin(), shown.end(), [](QWidget* a, QWidget* b) {
        return a->property(kOpened).toLongLong() < b->property(kOpened).toLongLong();
    });
    for (platform::BenchWindow* w : shown) {
        const QMargins frame = platform::FrameMarginsOf(*w, this);
        wp::Window plan = platform::MeasureTopLevel(*w, frame);
        plan.kind = KindOf(*w);
        if (w == showing) plan.now.reset();
        // A position window keeps beside its device window.
        for (size_t i = 0; i < subs.size(); ++i)
            if (w->parentWidget() && subs[i]->widget() == w->parentWidget()) plan.owner = static_cast<int>(i);
        windows.push_back(std::move(plan));
        over.emplace_back(w, frame);
    }

    const wp::Plan plan = wp::PlanWindows(desk, windows);
    for (size_t i = 0; i < subs.size(); ++i) {
        QMdiSubWindow* sub = subs[i];
        const QRect at = platform::FromPlan(plan.windows[i].at).translated(-origin);
        if (sub->isMinimized()) {
            // Over the window in front, where it was given room.
            if (sub->pos() != at.topLeft()) sub->move(at.topLeft());
            sub->raise();
        } else {
            if (sub->geometry() != at) sub->setGeometry(at);
            sub->setProperty(kOwnSize, QSize(plan.windows[i].own.w, plan.windows[i].own.h));
        }
        platform::SetPlanned(*sub, true);
    }
    for (size_t i = 0; i < over.size(); ++i)
        platform::ApplyTopLevel(*over[i].first, plan.windows[subs.size() + i].at, over[i].second);
}

wp::Window Benchtop::MeasureDeviceWindow(QMdiSubWindow& sub, qsizetype raised) const {
    QWidget* widget = sub.widget();
    wp::Window w;
    w.name = sub.windowTitle().toStdString();
    w.kind = std::find(nmea_widgets_.begin(), nmea_widgets_.end(), widget) != nmea_widgets_.end()     ? wp::Kind::Device
             : std::find(debug_widgets_.begin(), debug_widgets_.end(), widget) != debug_widgets_.end() ? wp::Kind::Debug
             : ops_of_.count(widget) > 0                                                              ? wp::Kind::NewNmea
                                                                                                       : wp::Kind::Replay;
    w.raised = raised;
    w.minimised = sub.isMinimized();
    w.measured = {sub.width(), sub.height()};
    if (w.minimised) {
        w.natural = w.least = w.measured;
        w.title = sub.height();
    } else {
        const QSize frame = sub.size() - widget->size();
        // Placed before: the size its plan called its own; resized since
        // ("Standard Layout", a person dragging its border): the size it has.
        QSize natural = platform::Planned(sub) ? sub.property(kOwnSize).toSize() : sub.sizeHint();
        if (!natural.isValid() || (platform::Planned(sub) && sub.size() != platform::PlannedSize(sub)))
            natural = sub.size();
        QSize least = widget->minimumSizeHint();
        least = least.isValid() ? least + frame : natural;
        w.natural = {natural.width(), natural.height()};
        w.least = {std::min(least.width(), natural.width()), std::min(least.height(), natural.height())};
        w.title = widget->y();
        for (const DevicePart& p : kDeviceParts)
            if (auto* part = widget->findChild<QWidget*>(p.name); part && part->isVisible()) {
                const QPoint at = part->mapTo(&sub, QPoint(0, 0));
                w.parts.push_back({p.kind, {at.x(), at.y(), part->width(), part->height()}, p.horizontal, p.vertical});
            }
    }
    if (platform::Planned(sub)) {
        const QPoint at = mdi_->viewport()->mapToGlobal(sub.pos());
        w.now = wp::Rect{at.x(), at.y(), sub.width(), sub.height()};
    }
    return w;
}

}  // namespace bench
