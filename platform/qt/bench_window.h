#pragma once
// The one base of the bench's windows that are not dialogs (the results
// grid, the instruments, the script panel, the replay's controls, the task
// monitor, the antenna position and position windows). Each takes the
// keyboard as the bench's dialogs do and opens where its owner keeps the
// work in view:
//  - Enter presses the button that has the focus; in a text box, the
//    window's default button when it has one (else nothing). Space is the
//    buttons' own, as ever.
//  - Alt+letter reaches the window's own mnemonics and else its owner's
//    menus; it never types into a box.
//  - Escape and Ctrl+F4 close the window as its close button does (a
//    window kept for the life of the program is hidden). A close that would
//    stop something under way asks first, and Enter answers No.
//  - Each show opens it at the size of its contents, placed by its owner
//    (the main window) before it reaches the screen; the owner's planner
//    moves it afterwards only as it moves every window.
// Ctrl+F4 also closes the window of the main window's workspace that has the
// focus, as its close button does.
#include <QWidget>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/core/window_planner.h"

class QAbstractButton;
class QKeySequence;

namespace platform {

// What the main window does for the windows it owns.
class BenchWindowOwner {
public:
    virtual ~BenchWindowOwner() = default;
    // Plans every window anew with this one: about to be shown, its
    // contents changed size or it was asked for another place.
    virtual void PlaceBenchWindow(QWidget& window) = 0;
    // Hidden or closed (its room may go to the others), or resized by other
    // than the planner (its contents grew, a person dragged its border):
    // every window planned again.
    virtual void BenchWindowChanged(QWidget& window) = 0;
    // An Alt+letter that no control of the window answers; true when one of
    // the owner's menus took it.
    virtual bool MenuKey(const QKeySequence& key) = 0;
};

class BenchWindow : public QWidget {
    Q_OBJECT
public:
    // A top-level window owned by `owner`'s window: above it, as its
    // dialogs are, with its own title bar and buttons.
    explicit BenchWindow(QWidget* owner);
    ~BenchWindow() override;

    // Where Enter presses the window's default button from.
    enum class EnterFrom {
        TextBoxes,   // the boxes a line is typed into
        AnyControl,  // every control but a button, as in a dialog
    };
    // The button that Enter presses where no button has the focus.
    void SetDefaultButton(QAbstractButton* button, EnterFrom from = EnterFrom::TextBoxes);
    QAbstractButton* DefaultButton() const { return default_; }
    EnterFrom DefaultFrom() const { return default_from_; }

    // The size the window opens at: its contents'.
    virtual QSize ContentSize() const { return sizeHint(); }
    // The least size at which it still reads.
    QSize LeastSize() const;
    // The parts of it that nothing should cover (the results grid).
    virtual std::vector<std::pair<planner::PartKind, const QWidget*>> KeptInView() const { return {}; }
    // Its contents changed: sized to them again (the top left kept), and
    // planned anew with the others.
    void FitContents();
    // Asks for its frame's top left at `at` (screen coordinates): it goes
    // there where that gives up no more than any other place.
    void AskPlace(QPoint at);
    const std::optional<QPoint>& AskedPlace() const { return asked_; }
    // The order the bench's windows came to the front in (shown or
    // activated): the higher, the nearer the front; 0 for one shown without
    // taking the keys and not brought to the front since.
    qint64 Raised() const { return raised_; }

    // The owner that places the window and answers its menu keys (null
    // when its parent is none).
    BenchWindowOwner* Owner() const;

    void setVisible(bool visible) override;

protected:
    // Non-empty while closing would stop something under way: the question
    // asked before the window closes.
    virtual std::string CloseQuestion() const { return {}; }
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool event(QEvent* event) override;

private:
    // Placed where it is alone with its screen (no owner to plan it).
    void PlaceAlone();
    std::optional<QPoint> asked_;
    qint64 raised_ = 0;
    QAbstractButton* default_ = nullptr;
    EnterFrom default_from_ = EnterFrom::TextBoxes;
};

// The keyboard rules above, for every window of the program: installed once
// (the first BenchWindow does it; the main window too, for its workspace).
void InstallWindowKeys();

}  // namespace platform
