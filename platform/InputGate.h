#pragma once
// Which of the user's clicks and keys a window takes while it waits for a disk that has gone
// silent (past the time a slow disk is given): the controls that act at once take theirs (the
// transport's buttons and the menu bar, so that Stop and 終了 never wait for a disk), and so do
// the windows shown during the wait (a menu, a message box, a dialog); the rest, for the windows
// that were there as the wait began, is dropped. Dropped, not held: a click held for a disk
// that stays silent would land long after, in whatever the window shows then, or on a message
// box's modal wall, and be lost.
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <vector>

namespace zypo {

class InputGate : public QObject {
public:
    /// Shuts the windows shown now, but for the controls that act at once, and shows the busy
    /// cursor, for as long as the gate stands.
    InputGate();
    ~InputGate() override;
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

    /// A control that takes its clicks and keys at once, also while a list waits for a disk.
    static void actAtOnce(QWidget* control);

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override;

private:
    std::vector<QPointer<QWidget>> busy_;
};

} // namespace zypo
