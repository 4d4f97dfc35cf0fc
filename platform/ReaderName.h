#pragma once
// What a screen reader says of a control: its name, in the interface's words. A combo box is
// named by its current choice on the desktop's accessibility bus (its label would come from a
// label beside it, and these combo boxes have none), so what it holds is told as its
// description, which readers speak after the choice.
#include <QComboBox>
#include <QString>
#include <QWidget>

namespace zypo {

inline void setReaderName(QWidget* control, const QString& name) {
    control->setAccessibleName(name);
    if (qobject_cast<QComboBox*>(control))
        control->setAccessibleDescription(name);
}

} // namespace zypo
