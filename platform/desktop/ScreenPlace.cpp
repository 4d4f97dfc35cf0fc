#include "platform/desktop/ScreenPlace.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <climits>

namespace zypo {

namespace {
// The frame a window manager usually puts around a window: borders and a title bar.
const QSize UnframedAllowance(8, 34);
// How much of a title bar must be on a screen for the user to take hold of it there.
constexpr int TitleBarHeight = 24;
constexpr int TitleBarHold = 64;

int distance(const QRect& a, const QRect& b) {
    const int dx = std::max({0, b.left() - a.right(), a.left() - b.right()});
    const int dy = std::max({0, b.top() - a.bottom(), a.top() - b.bottom()});
    return dx + dy;
}

// Places a window again once it is shown: only then is its frame (the window manager's border
// and title bar around it) known.
class OnShow : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show) {
            const QPointer<QWidget> window(qobject_cast<QWidget*>(watched));
            QTimer::singleShot(FramedAfterMs, this, [window] {
                if (window && window->isVisible())
                    bringOnScreen(window);
            });
        }
        return false;
    }

private:
    static constexpr int FramedAfterMs = 100;
};

QList<QRect> presentScreens() {
    QList<QRect> screens;
    for (const QScreen* s : QGuiApplication::screens())
        screens << s->availableGeometry();
    return screens;
}

} // namespace

void bringOnScreen(QWidget* window) {
    if (!window || QGuiApplication::platformName().startsWith(QLatin1String("wayland")))
        return; // the compositor places windows
    // A window not shown yet has no frame: room is kept for a usual one (a title bar and thin
    // borders), so that it comes out whole once the window manager has framed it.
    const QRect frame = window->isVisible() ? window->frameGeometry()
                                            : QRect(window->pos(), window->size() + UnframedAllowance);
    const QPoint place = placeOnScreens(frame, presentScreens());
    if (place != frame.topLeft())
        window->move(place);
}

QPoint placeOnScreens(const QRect& frame, const QList<QRect>& screens) {
    if (screens.isEmpty())
        return frame.topLeft();
    const QRect titleBar(frame.left(), frame.top(), frame.width(), std::min(TitleBarHeight, frame.height()));
    const int hold = std::min(TitleBarHold, frame.width());
    for (const QRect& s : screens) {
        const QRect onScreen = s.intersected(titleBar);
        if (onScreen.width() >= hold && titleBar.top() >= s.top())
            return frame.topLeft(); // its title bar can be taken hold of there
    }
    const QRect* nearest = &screens.first();
    int best = INT_MAX;
    for (const QRect& s : screens) {
        const int d = distance(frame, s);
        if (d < best) {
            best = d;
            nearest = &s;
        }
    }
    const QRect& s = *nearest;
    const int x = std::clamp(frame.left(), s.left(), std::max(s.left(), s.right() + 1 - frame.width()));
    const int y = std::clamp(frame.top(), s.top(), std::max(s.top(), s.bottom() + 1 - frame.height()));
    return {x, y};
}

void keepOnScreens(QWidget* window) {
    window->installEventFilter(new OnShow(window));
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const QPointer<QWidget> watched(window);
    const auto again = [watched] {
        if (watched && watched->isVisible())
            bringOnScreen(watched);
    };
    const auto watchScreen = [window, again](QScreen* s) {
        QObject::connect(s, &QScreen::availableGeometryChanged, window, again);
    };
    for (QScreen* s : QGuiApplication::screens())
        watchScreen(s);
    QObject::connect(app, &QGuiApplication::screenAdded, window, [again, watchScreen](QScreen* s) {
        watchScreen(s);
        again();
    });
    // Told as a screen goes, while it is still counted: the window moves once it has gone.
    QObject::connect(app, &QGuiApplication::screenRemoved, window,
                     [window, again] { QMetaObject::invokeMethod(window, again, Qt::QueuedConnection); });
}

} // namespace zypo
