#pragma once
// Windows as the logic passes them around: guarded widget pointers, so that a handle of a window
// that has gone reads as null instead of dangling, and the window in front of the desktop, which
// may be another program's.
#include <QPointer>
#include <QWidget>

namespace zypo {

/// A window of ours.
using WindowHandle = QPointer<QWidget>;

/// The window in front of the desktop: one of ours (guarded), or another program's, known only
/// by the window system's id.
struct ForegroundHandle {
    QPointer<QWidget> widget;
    quint64 native = 0;
};

} // namespace zypo
