#pragma once
// Windows on a screen that exists. A place kept in the settings may be on a monitor that has
// gone (a laptop undocked from its big monitor) or off every screen: such a window comes back
// onto the nearest screen, whole, title bar included, at start and whenever the screens change.
// A place on a screen that is there stays as it is. (Where the compositor places windows itself,
// as Wayland's do, there is nothing to do.)
#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace zypo {

/// Where a window whose frame would stand at `frame` goes: where it is, when its title bar is
/// on one of `screens`; else on the screen nearest to it, whole where it fits (its top left
/// corner, with the title bar, where it does not).
QPoint placeOnScreens(const QRect& frame, const QList<QRect>& screens);

/// Brings the window onto the present screens (see placeOnScreens).
void bringOnScreen(QWidget* window);
/// Brings a shown window onto the present screens again whenever a screen comes, goes or changes
/// its size, while the window lives. Once for each window.
void keepOnScreens(QWidget* window);

} // namespace zypo
