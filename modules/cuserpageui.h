// One participant list: docked in the frame or shown as its own window. It keeps
// its rows in order (own row, host, raised hands with camera, raised hands,
// cameras, the others) and reports the user's actions by signals. What a row shows
// is kept for every participant; the row's widget is made only while the row is in
// view or asked for, so a room of thousands costs a widget per visible row.
#pragma once

#include "orv/orvtypes.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>

class CUserItem;
class QAction;
class QListWidgetItem;
class IRoomPageHost;
class QMenu;
class QTimer;

namespace Ui {
class userpage;
}

// The record a row is created from.
struct UserItemInfo {
    kovi::orv::User user;
    bool isSelf = false;
    bool isMaster = false;
    QString flagStyle;
    int index = -1;  // -1: placed by the insertion rule
};

// What one row shows, whether or not its widget exists.
struct UserRowState {
    kovi::orv::User user;
    bool isSelf = false;
    bool isMaster = false;
    QString flagStyle;
    bool handRaised = false;
    bool cameraOn = false;
    bool microphoneOn = false;
    bool videoIconVisible = true;
    QString audioIcon;  // empty: the microphone's own icon
    // The name with the own and host marks, as the row shows it and the search matches it.
    QString nameText() const;
};

class CUserPageUi : public QWidget {
    Q_OBJECT
public:
    explicit CUserPageUi(QWidget* parent = nullptr);
    ~CUserPageUi() override;

    // The room the list shows; it outlives the list (the room's participant page
    // deletes its lists).
    void setRoomWindow(IRoomPageHost* room);
    // true: the docked list with its own title bar; false: the separate window.
    void setTitleBarVisible(bool visible);
    void setTitle(const QString& text);
    QString title() const;
    void setCombined(bool docked) { m_docked = docked; }
    bool isCombined() const { return m_docked; }
    QString searchText() const;
    void setSearchText(const QString& text);
    bool isSearchVisible() const;
    void setSearchVisible(bool visible);
    void setMasterUid(const QString& uid) { m_hostId = uid; }
    QString masterUid() const { return m_hostId; }
    void setCombineActionVisible(bool visible);

    // The row's widget, made when the row has none yet.
    CUserItem* addUserItem(UserItemInfo info);
    // A row without making its widget (made once the row comes into view).
    void addUserRow(UserItemInfo info);
    // Rows added between the two become current once, at the end, not one by one;
    // with settle false the newest row waits for a later batch's end.
    void beginRowBatch();
    void endRowBatch(bool settle = true);
    // How many rows have a widget now.
    int widgetCount() const;
    const UserRowState* rowState(const QString& uid) const;
    void removeUserItem(const kovi::orv::User& user);
    void clearUserItems();
    CUserItem* getUserItem(const QString& uid) const;
    CUserItem* itemAt(int row) const;
    int count() const;
    // The user ids of the rows, top to bottom.
    QStringList userIds() const;

    void moveUserItem(int from, int to);
    void updateHandup(const QString& uid, bool raised);
    void updataCamera(const QString& uid, bool ison);
    void updateItemStatus(const QString& masterId);
    void resortRaisedHands();
    void updateMicphone(const QString& uid, bool ison);
    void updateAllMicphone(bool ison, bool ismaster = false);
    void updateForbiddenState(bool forbiddend, bool ismaster);
    void updateLocalVideoStatus(bool ishow);
    void updateUserName(const kovi::orv::User& user);
    QString getUserItemFlagBkgroud();
    CUserItem* updateUserAudioLeve(const QString& uid, int value);
    void setAudioIcon(CUserItem* item, const QString& iconname);

    QMenu* moreMenu() const { return m_moreMenu; }
    QAction* combineAction() const { return m_combineAction; }
    QAction* putdownAllAction() const { return m_putdownAllAction; }

public slots:
    void slots_combinwnd(bool checked);
    void slot_muteall();
    void slot_forbiddenCams();
    void slot_handup();
    // Lowers the own raised hand; nothing on the host's client.
    void slot_putdown();
    void slot_rename(QString& uid);
    // A row's menu: passed to the room, which shows the menu of that user's tile.
    void slot_userItemMenu(QString& uid);
    void slot_enterListItem(CUserItem* item);
    void slot_putdwonAll();
    void slot_putdownOther(QString& uid);
    void slot_searchUser();
    void slot_quitSearch();
    void slot_searchKeyChanged(const QString& text);
    void slot_more();

signals:
    void sig_combineToMainWnd(bool checked);
    void sig_muteAllclicked();
    void sig_forbiddenCams();
    void sig_handup();
    void sig_putdown();
    void sig_close_userpage();
    void sig_renameUser(QString& uid);
    void sig_putdownAll();
    void sig_putdownOther(QString& uid);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private slots:
    void refreshVisibleRows();

private:
    QAction* addMenuAction(const QString& name, const QString& text);
    void updateCombineAction();
    bool hostView() const;
    QString selfId() const;
    // Takes the row out of the list; its widget goes with it.
    void dropRow(int row);
    QListWidgetItem* insertRow(const UserItemInfo& info);
    QString uidOf(const QListWidgetItem* item) const;
    UserRowState* stateAt(int row);
    CUserItem* widgetOf(QListWidgetItem* item) const;
    CUserItem* materialize(QListWidgetItem* item);
    void dropWidget(QListWidgetItem* item);
    void applyAudioIcon(CUserItem* widget, const UserRowState& state);
    void scheduleRefresh();

    Ui::userpage* ui;
    QMenu* m_moreMenu = nullptr;
    QAction* m_combineAction = nullptr;
    QAction* m_putdownAllAction = nullptr;
    QString m_hostId;
    IRoomPageHost* m_room = nullptr;
    bool m_docked = false;
    QHash<QString, QListWidgetItem*> m_items;
    QHash<QString, UserRowState> m_states;
    QSet<QListWidgetItem*> m_withWidget;  // the rows that have a widget now
    bool m_refreshQueued = false;
    bool m_inBatch = false;
    QListWidgetItem* m_batchCurrent = nullptr;
    // The newest row of a run of batches becomes current once the run pauses, so
    // that the list does not scroll (and make widgets) for every slice of a burst.
    QTimer* m_settleTimer = nullptr;
    void settleCurrent();
    // The row the user chose (clicked or reached by the keys) stays the current row
    // while rows come, go and move; without a choice no row is highlighted and the
    // list shows follow, the row that came or moved, when one is given.
    QString m_chosenUid;
    bool m_restoringCurrent = false;
    void restoreChosenRow(QListWidgetItem* follow = nullptr);
    // Rows added at the end during a batch, put into the list together (one insertion
    // of the model, one layout) before anything else reads the rows.
    QStringList m_appends;
    void commitAppends();
};
