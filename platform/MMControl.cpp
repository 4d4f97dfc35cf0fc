// The transport's button strip: the buttons, their events, and what they offer as the transport
// stands (see MMControl.h).
#include "platform/MMControl.h"

#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>

namespace zypo {

namespace {
enum Button { BtnPrev, BtnNext, BtnPlay, BtnPause, BtnStop };
}

MMControl::MMControl(MediaBackend* backend, const DriveMap* drives, QWidget* parent)
    : QWidget(parent), transport_(backend, drives) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const struct {
        QStyle::StandardPixmap icon;
        const char* name;
        const char* tip;
    } specs[] = {
        {QStyle::SP_MediaSkipBackward, "MMCPrev", "前へ"}, {QStyle::SP_MediaSkipForward, "MMCNext", "次へ"},
        {QStyle::SP_MediaPlay, "MMCPlay", "再生"},         {QStyle::SP_MediaPause, "MMCPause", "一時停止"},
        {QStyle::SP_MediaStop, "MMCStop", "停止"},
    };
    for (int i = 0; i < 5; ++i) {
        auto* b = new QToolButton(this);
        b->setObjectName(QString::fromLatin1(specs[i].name));
        b->setIcon(style()->standardIcon(specs[i].icon));
        b->setToolTip(QString::fromUtf8(specs[i].tip));
        b->setAccessibleName(QString::fromUtf8(specs[i].tip)); // what a screen reader says of it
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setFocusPolicy(Qt::TabFocus);
        row->addWidget(b);
        buttons_[i] = b;
    }
    connect(buttons_[BtnPrev], &QToolButton::clicked, this, &MMControl::clickPrev);
    connect(buttons_[BtnNext], &QToolButton::clicked, this, &MMControl::clickNext);
    connect(buttons_[BtnPlay], &QToolButton::clicked, this, &MMControl::clickPlay);
    connect(buttons_[BtnPause], &QToolButton::clicked, this, &MMControl::clickPause);
    connect(buttons_[BtnStop], &QToolButton::clicked, this, &MMControl::clickStop);
    connect(&transport_, &Transport::Done, this, &MMControl::Done);
    connect(&transport_, &Transport::StatusUpdate, this, &MMControl::StatusUpdate);
    connect(&transport_, &Transport::changed, this, &MMControl::updateButtons);
    updateButtons();
}

void MMControl::setOpenable(std::function<bool()> openable) {
    openable_ = std::move(openable);
    updateButtons();
}

void MMControl::clickPrev() {
    bool cancel = false;
    Q_EMIT PrevClick(cancel);
}

void MMControl::clickNext() {
    bool cancel = false;
    Q_EMIT NextClick(cancel);
}

void MMControl::clickPlay() {
    bool cancel = false;
    Q_EMIT PlayClick(cancel);
    if (!cancel)
        setCommand(QStringLiteral("Play"));
}

void MMControl::clickPause() {
    bool cancel = false;
    Q_EMIT PauseClick(cancel);
    if (cancel || !transport_.isOpen())
        return;
    // The transport's own pause action: pause a playing item, resume a paused one.
    setCommand(Mode() == ModePaused ? QStringLiteral("Play") : QStringLiteral("Pause"));
}

void MMControl::clickStop() {
    bool cancel = false;
    Q_EMIT StopClick(cancel);
    if (!cancel)
        setCommand(QStringLiteral("Stop"));
}

void MMControl::updateButtons() {
    // Pause and Stop have something to act on only while an item is open; Play also where its
    // owner has an entry to open.
    const bool open = transport_.isOpen();
    buttons_[BtnPlay]->setEnabled(open || (openable_ && openable_()));
    buttons_[BtnPause]->setEnabled(open);
    buttons_[BtnStop]->setEnabled(open);
}

} // namespace zypo
