// The main window's menus and its option groups: File (the playlist editor, the end), the
// initial MIDI file, play mode, screen mode, error messages, magnification, help and version.
#include "mainwindow/main0.h"

#include "dialogs/About.h"
#include "dialogs/Settei.h"
#include "platform/MMControl.h"
#include "playback/MVIDEO.h"
#include "playlist/DefFileSDL.h"

#include <QDesktopServices>
#include <QDir>
#include <QMenuBar>
#include <QUrl>

namespace zypo {

void main0::buildMenus() {
    auto makeGroup = [this](QMenu* menu, const QString& name, const QStringList& captions, auto handler) {
        QList<QAction*> group{nullptr};
        for (qsizetype i = 0; i < captions.size(); ++i) {
            QAction* a = menu->addAction(captions.at(i));
            a->setObjectName(QStringLiteral("%1(%2)").arg(name).arg(i + 1));
            const auto index = static_cast<std::int16_t>(i + 1);
            connect(a, &QAction::triggered, this, [this, handler, index] { (this->*handler)(index); });
            group.append(a);
        }
        return group;
    };
    auto makeCheckable = [](QList<QAction*>& group) {
        for (QAction* a : group)
            if (a)
                a->setCheckable(true);
    };

    QMenu* file = menuBar()->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->setObjectName(QStringLiteral("MenuFile"));
    MenuFile1 = makeGroup(file, QStringLiteral("MenuFile1"),
                          {QStringLiteral("連続再生ﾌｧｲﾙの作成(&R)"), QStringLiteral("終了(&E)")},
                          &main0::MenuFile1_Click);

    QMenu* setti = menuBar()->addMenu(QStringLiteral("設定(&S)"));
    setti->setObjectName(QStringLiteral("MenuSetti"));
    MenuSetti1 = {nullptr};
    QAction* external = setti->addAction(QStringLiteral("外部ﾌｧｲﾙの設定(&G)"));
    external->setObjectName(QStringLiteral("MenuSetti1(1)"));
    connect(external, &QAction::triggered, this, [this] { MenuSetti1_Click(1); });
    MenuSetti1.append(external);
    QMenu* play = setti->addMenu(QStringLiteral("再生ﾓｰﾄﾞ(&P)"));
    play->menuAction()->setObjectName(QStringLiteral("MenuSetti1(2)"));
    MenuSetti1.append(play->menuAction());
    MenuSetti21 =
        makeGroup(play, QStringLiteral("MenuSetti21"),
                  {QStringLiteral("連続再生(&R)"), QStringLiteral("単再生(&P)")}, &main0::MenuSetti21_Click);
    QMenu* screen = setti->addMenu(QStringLiteral("画面ﾓｰﾄﾞ(&C)"));
    screen->menuAction()->setObjectName(QStringLiteral("MenuSetti1(3)"));
    MenuSetti1.append(screen->menuAction());
    MenuSetti31 = makeGroup(screen, QStringLiteral("MenuSetti31"),
                            {QStringLiteral("裏で再生(&A)"), QStringLiteral("切り替え時に前へ(&B)"),
                             QStringLiteral("常に前へ(&C)")},
                            &main0::MenuSetti31_Click);
    QMenu* err = setti->addMenu(QStringLiteral("連続再生時のエラー(&E)"));
    err->menuAction()->setObjectName(QStringLiteral("MenuSetti1(4)"));
    MenuSetti1.append(err->menuAction());
    MenuSetti41 =
        makeGroup(err, QStringLiteral("MenuSetti41"),
                  {QStringLiteral("メッセージを出す(&A)"), QStringLiteral("メッセージを出さない(&B)")},
                  &main0::MenuSetti41_Click);

    QMenu* bai = menuBar()->addMenu(QStringLiteral("倍率(&B)"));
    bai->setObjectName(QStringLiteral("MenuBairitu"));
    MenuBairitu1 = makeGroup(bai, QStringLiteral("MenuBairitu1"),
                             {QStringLiteral("0.5倍"), QStringLiteral("1倍"), QStringLiteral("1.5倍"),
                              QStringLiteral("2倍"), QStringLiteral("2.5倍"), QStringLiteral("3倍"),
                              QStringLiteral("3.5倍"), QStringLiteral("4倍")},
                             &main0::MenuBairitu1_Click);

    QMenu* etc = menuBar()->addMenu(QStringLiteral("その他(&H)"));
    etc->setObjectName(QStringLiteral("MenuEtc"));
    MenuEtc1 = makeGroup(etc, QStringLiteral("MenuEtc1"),
                         {QStringLiteral("ﾄﾞｷｭﾒﾝﾄを読む(&D)"), QStringLiteral("ﾊﾞｰｼｮﾝ情報(&A)")},
                         &main0::MenuEtc1_Click);

    makeCheckable(MenuSetti21);
    makeCheckable(MenuSetti31);
    makeCheckable(MenuSetti41);
    makeCheckable(MenuBairitu1);
    // Fixed single border: the window keeps its size.
    setFixedSize(centralWidget()->width(), centralWidget()->height() + menuBar()->sizeHint().height());
}

void main0::checkOnly(QList<QAction*>& group, int index) {
    for (qsizetype i = 1; i < group.size(); ++i)
        group.at(i)->setChecked(i == index);
}

void main0::MenuFile1_Click(std::int16_t Index) {
    if (Index == 1) {
        // One editor for the run: it hides itself and keeps its state for the next opening.
        if (!defFile_)
            defFile_ = new DefFileSDL(M, this);
        defFile_->exec();
        return;
    }
    close();
}

Settei* main0::setteiWindow() {
    if (!settei_)
        settei_ = new Settei(M, this);
    return settei_;
}

void main0::MenuSetti1_Click(std::int16_t Index) {
    if (Index != 1)
        return; // sub-menu parents
    Settei* s = setteiWindow();
    s->show();
    s->raise();
    s->activateWindow();
}

void main0::MenuSetti21_Click(std::int16_t Index) {
    M.PlayMode = Index == 1 ? 1 : 2;
    checkOnly(MenuSetti21, M.PlayMode);
    if (M.PlayMode != 1)
        MMC->dropStandby(); // nothing follows by itself in single play
}

void main0::MenuSetti31_Click(std::int16_t Index) {
    M.PlayWindow = (Index == 1 || Index == 2) ? Index : 3;
    checkOnly(MenuSetti31, M.PlayWindow);
}

void main0::MenuSetti41_Click(std::int16_t Index) {
    M.PlayErr = Index == 1 ? 1 : 2;
    checkOnly(MenuSetti41, M.PlayErr);
}

void main0::MenuBairitu1_Click(std::int16_t Index) {
    if (Index < 1 || Index > 8)
        Index = 2; // no such item: magnification 1
    checkOnly(MenuBairitu1, Index);
    M.AviSize = Index / 2.0;
}

void main0::MenuEtc1_Click(std::int16_t Index) {
    if (Index == 1) {
        // The help file is looked for in the working directory at the time of the request.
        QDesktopServices::openUrl(
            QUrl::fromLocalFile(QDir::current().absoluteFilePath(QStringLiteral("ZYPOHLP.HLP"))));
        return;
    }
    About about(M, this);
    about.exec();
}

} // namespace zypo
