#include "platform/qt/bench_window.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QRadioButton>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>

#include "platform/qt/owned_window.h"
#include "platform/qt/window_measure.h"
#include "platform/ui/prompts.h"

namespace platform {

namespace {

BenchWindow* BenchWindowOf(QWidget* widget) { return widget ? qobject_cast<BenchWindow*>(widget->window()) : nullptr; }

// A box the user types a line into (not a list, not a read-only text).
bool IsTextBox(const QWidget* w) {
    if (const auto* edit = qobject_cast<const QLineEdit*>(w)) return !edit->isReadOnly();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) return combo->isEditable();
    return qobject_cast<const QAbstractSpinBox*>(w) != nullptr;
}

// A button that Enter presses (a check box or an option is Space's alone).
QAbstractButton* PressButton(QWidget* w) {
    auto* button = qobject_cast<QAbstractButton*>(w);
    if (!button || qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button)) return nullptr;
    return button;
}

bool LetterOrDigit(int key) { return (key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9); }

// Sees every key before the control that has the focus: a key that reaches
// it has matched no shortcut or mnemonic of the window.
class WindowKeys final : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_F4 && mods == Qt::ControlModifier) return CloseChild(widget);
        BenchWindow* window = BenchWindowOf(widget);
        if (!window) return false;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && mods == Qt::NoModifier) {
            if (QAbstractButton* button = PressButton(widget)) {
                if (button->isEnabled()) button->click();
                return true;
            }
            QAbstractButton* fallback = window->DefaultButton();
            const bool from = window->DefaultFrom() == BenchWindow::EnterFrom::AnyControl || IsTextBox(widget);
            if (from && fallback && fallback->isEnabled() && fallback->isVisible()) {
                fallback->click();
                return true;
            }
            return false;
        }
        if (mods == Qt::AltModifier && LetterOrDigit(key->key())) {
            // Never a letter typed into a box, where a person meant a menu.
            if (BenchWindowOwner* owner = window->Owner()) owner->MenuKey(QKeySequence(Qt::ALT | key->key()));
            return true;
        }
        return false;
    }

private:
    // Ctrl+F4: the workspace window that holds the focus, else a window of
    // the bench's own, as its close button.
    static bool CloseChild(QWidget* widget) {
        for (QWidget* w = widget; w; w = w->parentWidget()) {
            if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
                sub->close();
                return true;
            }
            if (w->isWindow()) break;
        }
        if (BenchWindow* window = BenchWindowOf(widget)) {
            window->close();
            return true;
        }
        return false;
    }
};

}  // namespace

void InstallWindowKeys() {
    static QObject* keys = nullptr;
    if (keys || !QCoreApplication::instance()) return;
    keys = new WindowKeys(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(keys);
}

BenchWindow::BenchWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
    // Above the main window that owns it, never buried by a click there.
    MakeOwnedWindow(*this);
    InstallWindowKeys();
}

BenchWindow::~BenchWindow() = default;

void BenchWindow::SetDefaultButton(QAbstractButton* button, EnterFrom from) {
    default_ = button;
    default_from_ = from;
}

BenchWindowOwner* BenchWindow::Owner() const {
    QWidget* parent = parentWidget();
    return parent ? dynamic_cast<BenchWindowOwner*>(parent->window()) : nullptr;
}

namespace {
qint64 NextRaise() {
    static qint64 raised = 0;
    return ++raised;
}
}  // namespace

void BenchWindow::setVisible(bool visible) {
    const bool showing = visible && !isVisible();
    const bool hiding = !visible && isVisible();
    if (showing) {
        // In front of the others, unless it opens without taking the keys
        // (beneath them, until it comes to the front).
        raised_ = testAttribute(Qt::WA_ShowWithoutActivating) ? 0 : NextRaise();
        // Placed before it is mapped: a window manager takes the place of a
        // window not yet on the screen as its frame's.
        ensurePolished();
        resize(ContentSize());
        if (BenchWindowOwner* owner = Owner())
            owner->PlaceBenchWindow(*this);
        else
            PlaceAlone();
    }
    QWidget::setVisible(visible);
    if (!hiding) return;
    SetPlanned(*this, false);  // shown again, it opens afresh
    if (BenchWindowOwner* owner = Owner()) owner->BenchWindowChanged(*this);
}

QSize BenchWindow::LeastSize() const {
    // Short of room it gives up its size down to this: where its layout
    // allows, never below a size that still reads.
    return minimumSizeHint().expandedTo(QSize(360, 200)).boundedTo(ContentSize());
}

void BenchWindow::FitContents() {
    const QSize size = ContentSize();
    if (size == this->size()) return;
    resize(size);
    if (!isVisible()) return;
    if (BenchWindowOwner* owner = Owner())
        owner->PlaceBenchWindow(*this);
    else
        PlaceAlone();
}

void BenchWindow::AskPlace(QPoint at) {
    asked_ = at;
    if (!isVisible()) return;  // taken at its show
    SetPlanned(*this, false);
    if (BenchWindowOwner* owner = Owner())
        owner->PlaceBenchWindow(*this);
    else
        PlaceAlone();
}

void BenchWindow::PlaceAlone() {
    planner::Desk desk;
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    desk.screen = ToPlan(screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000));
    const QMargins frame = FrameMarginsOf(*this, nullptr);
    planner::Window w = MeasureTopLevel(*this, frame);
    // Near the top right of its screen unless asked for a place.
    if (!asked_) w.wanted = planner::Point{desk.screen.right() - w.natural.w - 40, desk.screen.y + 80};
    const planner::Plan plan = planner::PlanWindows(desk, {w});
    ApplyTopLevel(*this, plan.windows[0].at, frame);
}

bool BenchWindow::event(QEvent* event) {
    // Brought to the front: what it hides, and what hides it, changed.
    if (event->type() == QEvent::WindowActivate && isVisible()) {
        raised_ = NextRaise();
        if (BenchWindowOwner* owner = Owner()) owner->BenchWindowChanged(*this);
    }
    return QWidget::event(event);
}

void BenchWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Its layout grew it to fit longer contents, or a person resized it.
    if (isVisible() && Planned(*this) && size() != PlannedSize(*this))
        if (BenchWindowOwner* owner = Owner()) owner->BenchWindowChanged(*this);
}

void BenchWindow::closeEvent(QCloseEvent* event) {
    const std::string question = CloseQuestion();
    if (!question.empty() &&
        Prompts::Instance().Ask(question, Buttons::YesNo, "WARNING", Icon::Question, Answer::No) != Answer::Yes) {
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

void BenchWindow::keyPressEvent(QKeyEvent* event) {
    // Here when no control of the window took it.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

}  // namespace platform
