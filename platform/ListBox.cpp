// The plain list and the way a user's choice in it is raised: once the press or key that made it
// has been handled, and only the last of several made while an open waits for its disk.
#include "platform/ListBox.h"

#include "platform/Cp932.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <algorithm>

namespace zypo {

ListBox::ListBox(QWidget* parent) : QListWidget(parent) {
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    connect(this, &QListWidget::currentRowChanged, this, [this](int row) {
        if (programmatic_ || row < 0)
            return;
        if (inInput_ > 0) {
            clickDue_ = true; // raised once the press or key has been handled (see userInput)
            return;
        }
        raiseClick(true); // a choice made from outside the window's input (a test, a reader)
    });
    connect(this, &QListWidget::itemDoubleClicked, this, [this] { doubleClickDue_ = true; });
}

ListBox::~ListBox() {
    pendingLists().erase(this);
}

void ListBox::raiseClick(bool fromUser) {
    const bool outer = userClick_;
    userClick_ = fromUser;
    Q_EMIT Click();
    userClick_ = outer;
}

template <typename Handle> void ListBox::userInput(bool onEntry, Handle handle) {
    // The user's press or key is handled by the item view to its end before the entry it chose
    // is opened: an open may wait for its disk, and the events run meanwhile (a newer click, a
    // key) must not land inside the view's handling of this one, which would go on afterwards
    // with a selection that is no longer its own. A choice overtaken by a newer one before it
    // is raised is dropped: only the user's last choice opens.
    ++inInput_;
    handle();
    --inInput_;
    const bool doubleClick = doubleClickDue_;
    // A double-click is the entry's Click, then DblClick: its first press's Click, if that has
    // not been raised yet, goes with it.
    const bool click = clickDue_ || onEntry || (doubleClick && pending_ && pending_->click);
    clickDue_ = false;
    doubleClickDue_ = false;
    if (!click && !doubleClick)
        return;
    const quint64 choice = ++choices_;
    pending_ = Pending{choice, click, doubleClick};
    pendingLists().insert(this);
    QMetaObject::invokeMethod(
        this,
        [this, choice] {
            if (pending_ && pending_->choice == choice)
                raisePending();
        },
        Qt::QueuedConnection);
}

std::set<ListBox*>& ListBox::pendingLists() {
    static std::set<ListBox*> lists;
    return lists;
}

void ListBox::raisePending() {
    const std::optional<Pending> p = std::exchange(pending_, std::nullopt);
    pendingLists().erase(this);
    if (!p || p->choice != choices_ || currentRow() < 0)
        return;
    const QPointer<ListBox> alive(this);
    if (p->click)
        raiseClick(true);
    if (alive && p->doubleClick && p->choice == choices_)
        Q_EMIT DblClick();
}

void ListBox::raisePendingChoices() {
    // Input that came in the same batch as the choice (a key, then a click on Play) is handled
    // before the choice's Click would be: the choice is taken first, as the user made it first.
    const std::set<ListBox*> lists = pendingLists();
    for (ListBox* list : lists)
        if (pendingLists().contains(list))
            list->raisePending();
}

void ListBox::mousePressEvent(QMouseEvent* event) {
    // A press on an entry chooses it, the highlighted one included.
    const bool onEntry = event->button() == Qt::LeftButton && itemAt(event->position().toPoint()) != nullptr;
    userInput(onEntry, [&] { QListWidget::mousePressEvent(event); });
}

void ListBox::mouseDoubleClickEvent(QMouseEvent* event) {
    // The second press of a double-click: its entry was chosen by the first.
    userInput(false, [&] { QListWidget::mouseDoubleClickEvent(event); });
}

void ListBox::mouseMoveEvent(QMouseEvent* event) {
    userInput(false, [&] { QListWidget::mouseMoveEvent(event); });
}

void ListBox::keyPressEvent(QKeyEvent* event) {
    userInput(false, [&] { QListWidget::keyPressEvent(event); });
}

void ListBox::setListIndex(int index) {
    if (index < -1 || index >= count())
        return;
    programmatic_ = true;
    setCurrentRow(index);
    if (index >= 0)
        item(index)->setSelected(true);
    programmatic_ = false;
    if (index >= 0) {
        ++choices_; // the program's choice overtakes one of the user's not yet raised
        pending_.reset();
        pendingLists().erase(this);
        raiseClick(false);
    }
}

void ListBox::focusInEvent(QFocusEvent* event) {
    // The item view makes its first entry current when the focus comes in by the keyboard; here
    // only a click, an arrow key or the program chooses an entry (each choice opens a file).
    const bool hadCurrent = currentIndex().isValid();
    programmatic_ = true;
    QListWidget::focusInEvent(event);
    if (!hadCurrent && currentIndex().isValid())
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::Clear);
    programmatic_ = false;
}

QString ListBox::List(int index) const {
    const QListWidgetItem* it = item(index);
    if (!it)
        return {};
    const QVariant kept = it->data(Qt::UserRole);
    return kept.isValid() ? kept.toString() : it->text();
}

/// An entry whose text keeps bytes that are no characters (a file name that is neither UTF-8 nor
/// Shift-JIS) shows them as replacement characters, and keeps its own text for List.
static void showReadably(QListWidgetItem* it) {
    const QString text = it->text();
    if (!Cp932::hasInvalidBytes(text))
        return;
    it->setData(Qt::UserRole, text);
    it->setText(Cp932::readable(text));
}

bool ListBox::AddItem(const QString& text) {
    if (count() >= MaxCount)
        return false;
    addItem(text);
    showReadably(item(count() - 1));
    return true;
}

int ListBox::AddItems(const QStringList& texts) {
    const int room = MaxCount - count();
    const int n = static_cast<int>(std::min<qsizetype>(texts.size(), room));
    if (n <= 0)
        return 0;
    setUpdatesEnabled(false);
    const int first = count();
    addItems(n == texts.size() ? texts : texts.mid(0, n));
    for (int i = 0; i < n; ++i)
        if (Cp932::hasInvalidBytes(texts.at(i)))
            showReadably(item(first + i));
    setUpdatesEnabled(true);
    return n;
}

void ListBox::RemoveItem(int index) {
    if (index < 0 || index >= count())
        return;
    programmatic_ = true;
    delete takeItem(index);
    programmatic_ = false;
}

void ListBox::Clear() {
    programmatic_ = true;
    clear();
    programmatic_ = false;
}

} // namespace zypo
