#include "platform/InputGate.h"

#include <QApplication>

namespace zypo {

namespace {

std::vector<QPointer<QWidget>>& atOnce() {
    static std::vector<QPointer<QWidget>> controls;
    return controls;
}

/// Whether `w` is `ancestor` or inside it, across windows: a menu's popup is inside its menu bar.
bool within(const QWidget* w, const QWidget* ancestor) {
    for (; w; w = w->parentWidget())
        if (w == ancestor)
            return true;
    return false;
}

bool isUserInput(QEvent::Type type) {
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
        return true;
    default:
        return false;
    }
}

} // namespace

void InputGate::actAtOnce(QWidget* control) {
    atOnce().emplace_back(control);
}

InputGate::InputGate() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            busy_.push_back(w);
    qApp->installEventFilter(this);
    // Working, but still to be used: the arrow with the hourglass.
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

InputGate::~InputGate() {
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
}

bool InputGate::eventFilter(QObject* receiver, QEvent* event) {
    if (!isUserInput(event->type()) || !receiver->isWidgetType())
        return false;
    const auto* w = static_cast<QWidget*>(receiver);
    for (const QPointer<QWidget>& c : atOnce())
        if (c && within(w, c))
            return false;
    const QWidget* window = w->window();
    for (const QPointer<QWidget>& b : busy_)
        if (b == window)
            return true;
    return false; // a window shown since: a menu, a box, a dialog
}

} // namespace zypo
