#pragma once
// The toolkit's side of the window planner: a window measured as the
// planner sees it (its frame, its sizes, what it keeps in view, where it is)
// and the planner's place applied to it. A window's frame is the one its
// window manager gives it; before it has one, that of a window already on
// the screen, else a usual title bar and border.
#include <QMargins>
#include <QRect>

#include "platform/core/window_planner.h"

class QWidget;

namespace platform {

planner::Rect ToPlan(const QRect& r);
QRect FromPlan(const planner::Rect& r);

// The height of the title bar its window manager gives `window` (0: none,
// or not known yet).
int TitleBarOf(const QWidget& window);

// The frame round `window`; before it has one, the frame of `like` (a
// window on the screen; may be null), else a usual one.
QMargins FrameMarginsOf(const QWidget& window, const QWidget* like);

// A top-level window for the planner: its least and natural sizes and the
// parts it keeps in view (of a bench window, as it says), where it is when
// placed since it was last shown, and the place it asked for.
planner::Window MeasureTopLevel(const QWidget& window, QMargins frame);

// Moves and sizes `window` so that its frame is `at`.
void ApplyTopLevel(QWidget& window, const planner::Rect& at, QMargins frame);

// Whether the planner placed `window` since it was last shown (else it is
// planned as opening afresh), and the size it gave it then.
bool Planned(const QWidget& window);
void SetPlanned(QWidget& window, bool planned);
QSize PlannedSize(const QWidget& window);

}  // namespace platform
