/*
 * Builds a row of sunken plain-text labels, one for each given width, and reaches them by a panel
 * number counted from 1. A number outside 1 to the panel count is ignored by the setters and reads
 * back as an empty string.
 */
#include "platform/StatusBar.h"

#include <QHBoxLayout>

namespace zypo {

StatusBar::StatusBar(const QList<int>& widths, QWidget* parent) : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    for (qsizetype i = 0; i < widths.size(); ++i) {
        auto* label = new QLabel(this);
        label->setObjectName(QStringLiteral("Panel%1").arg(i + 1));
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setMinimumWidth(widths.at(i));
        label->setTextFormat(Qt::PlainText);
        // Only the last panel gets stretch 1, so it takes the width left over, while the others
        // keep their minimum widths.
        row->addWidget(label, i + 1 == widths.size() ? 1 : 0);
        panels_.append(label);
    }
}

void StatusBar::setPanelText(int panel, const QString& text) {
    if (panel >= 1 && panel <= panels_.size())
        panels_.at(panel - 1)->setText(text);
}

void StatusBar::setPanelDescription(int panel, const QString& what) {
    // A screen reader reads a panel's text as it stands, and says what the panel shows with it.
    if (panel >= 1 && panel <= panels_.size())
        panels_.at(panel - 1)->setAccessibleDescription(what);
}

QString StatusBar::panelText(int panel) const {
    return panel >= 1 && panel <= panels_.size() ? panels_.at(panel - 1)->text() : QString();
}

} // namespace zypo
