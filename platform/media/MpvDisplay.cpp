// Where an mpv item's picture shows: the carrier window mpv's X11 output draws into, or the
// picture mpv renders into memory (Wayland without X), taken into the video window the player
// gives the item, and handed on with the player when the next clip goes on in it.
#include "platform/media/MpvDevice.h"

#include "platform/media/MpvPicture.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace zypo {

std::int64_t MpvDevice::makeCarrier() {
    // An unmapped window of the device's own, for mpv to draw into.
    player_.carrier = new QWindow;
    player_.carrier->setFlag(Qt::FramelessWindowHint);
    player_.carrier->resize(1, 1);
    return static_cast<std::int64_t>(player_.carrier->winId());
}

MpvDevice::Pictures MpvDevice::pictures() const {
    // mpv draws into a foreign window on X11 only; elsewhere (Wayland, also without an X server)
    // it renders into memory for the display window to paint. "libmpv" asks for that on X11 too.
    if (output_.video == QLatin1String("null"))
        return Pictures::None;
    if (output_.video == QLatin1String("libmpv") || QGuiApplication::platformName() != QLatin1String("xcb"))
        return Pictures::Rendered;
    return Pictures::Carrier;
}

void MpvDevice::setDisplay(QWidget* window) {
    if (!player_.handle || !video_ || !window || display_ == window || !(player_.carrier || player_.picture))
        return;
    if (display_)
        display_->removeEventFilter(this);
    if (player_.picture) {
        // The window paints the frames mpv renders at its size.
        display_ = window;
        player_.picture->setTarget(window->size() * window->devicePixelRatio());
        player_.picture->setViewer(window);
        window->installEventFilter(this);
        return;
    }
    // The window's own native window becomes the carrier's parent; mpv follows the carrier's
    // size, and the carrier follows the window's.
    display_ = window;
    window->winId();
    player_.carrier->setParent(window->windowHandle());
    player_.carrier->setGeometry(QRect(QPoint(0, 0), window->size()));
    player_.carrier->show();
    window->installEventFilter(this);
}

bool MpvDevice::eventFilter(QObject* watched, QEvent* event) {
    if (watched == display_ && event->type() == QEvent::Resize) {
        if (player_.carrier)
            player_.carrier->setGeometry(QRect(QPoint(0, 0), display_->size()));
        if (player_.picture)
            player_.picture->setTarget(display_->size() * display_->devicePixelRatio());
    }
    if (watched == display_ && player_.picture && event->type() == QEvent::Paint) {
        player_.picture->paint(display_);
        return true;
    }
    return MediaDevice::eventFilter(watched, event);
}

void MpvDevice::leaveDisplay() {
    if (display_)
        display_->removeEventFilter(this);
    display_ = nullptr;
}

void MpvDevice::showAgain() {
    if (!display_ || !(player_.carrier || player_.picture))
        return;
    QWidget* window = display_;
    display_ = nullptr;
    setDisplay(window);
}

} // namespace zypo
