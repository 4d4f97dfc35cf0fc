#pragma once
// The plain list the browser and the editor are built from. The program's own choices raise
// their events synchronously: setting the selection raises Click before the call returns, as the
// playback logic expects. A choice the user makes with the mouse or a key raises Click once the
// press or key has been handled.
#include <QListWidget>
#include <cstdint>
#include <optional>
#include <set>

namespace zypo {

/// A plain list: entries as text, at most 32,767 of them.
class ListBox : public QListWidget {
    Q_OBJECT
public:
    static constexpr int MaxCount = 32767;
    explicit ListBox(QWidget* parent = nullptr);
    ~ListBox() override;

    std::int16_t ListCount() const { return static_cast<std::int16_t>(count()); }
    std::int16_t ListIndex() const { return static_cast<std::int16_t>(currentRow()); }
    /// Selects an entry (-1: none) and raises Click for it, also when it was selected already.
    void setListIndex(int index);
    QString List(int index) const;
    /// False when the list is full.
    bool AddItem(const QString& text);
    /// Appends many entries in one pass; returns how many were added before the list was full.
    int AddItems(const QStringList& texts);
    void RemoveItem(int index);
    void Clear();
    /// The Click being raised comes from the user (a click or a key), not from setListIndex.
    bool ClickFromUser() const { return userClick_; }
    /// Raises now the Click of every choice the user has made in a list and that waits to be
    /// raised: before a command given after it (a transport button, a media key) is taken.
    static void raisePendingChoices();

Q_SIGNALS:
    void Click();
    void DblClick();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    template <typename Handle> void userInput(bool onEntry, Handle handle);
    struct Pending {
        quint64 choice;
        bool click;
        bool doubleClick;
    };
    void raisePending();
    static std::set<ListBox*>& pendingLists();
    std::optional<Pending> pending_;
    void raiseClick(bool fromUser);
    bool programmatic_ = false;
    bool userClick_ = false;
    int inInput_ = 0;       // within the item view's handling of a press or key
    bool clickDue_ = false; // the entry was chosen by that press or key
    bool doubleClickDue_ = false;
    quint64 choices_ = 0; // the latest choice; an older one still to be raised is dropped
};

} // namespace zypo
