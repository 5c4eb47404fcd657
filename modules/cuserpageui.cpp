/*
 * Keeps the participant list as plain state for each user and gives a row its widget when the row
 * comes near the view, so a long list does not pay for widgets nobody sees. New users pass through
 * insertRow; plain joins inside a batch wait in m_appends until commitAppends turns them into list
 * items, so code that works with row numbers has to commit first. Updates write m_states and then
 * the widget, if the row has one; materialize later rebuilds a missing widget from that state.
 * Changes that affect the order end in moveUserItem, which keeps the own row first and the host's
 * row next. scheduleRefresh queues refreshVisibleRows, which makes and drops widgets around the
 * view.
 */
#include "modules/cuserpageui.h"

#include "modules/cuseritem.h"
#include "modules/cuserspage.h"
#include "modules/iroompagehost.h"
#include "shell/apputils.h"
#include "ui_userpage.h"
#include "webclient/jsonfile.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QListWidgetItem>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>

namespace {

// Serves both as the height given to list items and as the divisor that tells how many rows fit
// the view, so the two uses must stay equal.
const int kRowHeight = 42;
// Rows kept with a widget around the visible ones, and the distance past which a
// widget is dropped again.
const int kRowsAround = 30;
// The wide gap between the two distances keeps a short scroll back and forth from destroying and
// rebuilding the same widgets.
const int kRowsKept = 200;
// How long a burst of joins must pause before its newest row becomes current.
const int kSettleMs = 60;
// How long one refresh may spend making row widgets.
const int kMakeSliceMs = 6;

// Whether the search for key shows the row.
bool matches_search(const UserRowState& row, const QString& key)
{
    // An empty key is contained in any text, so clearing the search brings all rows back. The text
    // includes the own and host marks, so a key can match those too.
    return row.nameText().contains(key, Qt::CaseSensitive);
}

}  // namespace

// Works from the state alone, so a search can judge rows that have no widget.
QString UserRowState::nameText() const
{
    return user_row_text(user.userName, isSelf, isMaster);
}

CUserPageUi::CUserPageUi(QWidget* parent) : QWidget(parent), ui(new Ui::userpage)
{
    ui->setupUi(this);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setWindowTitle(get_string_var("orv3.meeting.user"));
    setStyleSheet(read_qss_file("custom/qss/userpage.qss"));

    // The host's buttons wait for the room to name this client its host.
    ui->pushButton_muteall->hide();
    ui->pushButton_unmuteall->hide();
    ui->pushButton_forbidden_cams->hide();
    ui->pushButton_unforbidden_cams->hide();
    ui->pushButton_putdown->hide();
    ui->toolButton_more->setPopupMode(QToolButton::InstantPopup);
    ui->listWidget->setMouseTracking(true);
    // Rows all get the same size hint, which lets the view skip measuring them one by one.
    ui->listWidget->setUniformItemSizes(true);
    // Which rows are in view depends on the size of the viewport, and its resize and show events
    // go to the viewport, not to this page.
    ui->listWidget->viewport()->installEventFilter(this);
    connect(ui->listWidget->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { scheduleRefresh(); });
    m_settleTimer = new QTimer(this);
    // Starting a single-shot timer that is already running restarts its wait, so a string of
    // batches settles once, after the last of them.
    m_settleTimer->setSingleShot(true);
    m_settleTimer->setInterval(kSettleMs);
    connect(m_settleTimer, &QTimer::timeout, this, [this] { settleCurrent(); });
    connect(ui->listWidget, &QListWidget::itemSelectionChanged, this, [this] {
        // Rows taken out or put in change Qt's selection on their own: only a change
        // the user made (a click, the keys) is a choice.
        if (m_restoringCurrent)
            return;
        const QList<QListWidgetItem*> selected = ui->listWidget->selectedItems();
        // The choice is kept as a user id rather than a row number, so it survives moves and
        // insertions. Deselecting the row clears the choice.
        m_chosenUid = selected.isEmpty() ? QString() : uidOf(selected.first());
    });

    // Both buttons of a pair lead to the same slot, which just emits a signal. updateAllMicphone
    // and updateForbiddenState decide which of the two shows.
    connect(ui->pushButton_muteall, SIGNAL(clicked()), this, SLOT(slot_muteall()));
    connect(ui->pushButton_unmuteall, SIGNAL(clicked()), this, SLOT(slot_muteall()));
    connect(ui->pushButton_forbidden_cams, SIGNAL(clicked()), this, SLOT(slot_forbiddenCams()));
    connect(ui->pushButton_unforbidden_cams, SIGNAL(clicked()), this, SLOT(slot_forbiddenCams()));
    connect(ui->pushButton_handup, SIGNAL(clicked()), this, SLOT(slot_handup()));
    connect(ui->pushButton_putdown, SIGNAL(clicked()), this, SLOT(slot_putdown()));
    connect(ui->toolButton_more, SIGNAL(clicked()), this, SLOT(slot_more()));
    connect(ui->pushButton_search_user, SIGNAL(clicked()), this, SLOT(slot_searchUser()));
    connect(ui->pushButton_search_user2, SIGNAL(clicked()), this, SLOT(slot_searchUser()));
    connect(ui->pushButton_quitSearch, SIGNAL(clicked()), this, SLOT(slot_quitSearch()));
    connect(ui->lineEdit_searchKey, SIGNAL(textChanged(const QString&)), this,
            SLOT(slot_searchKeyChanged(const QString&)));

    ui->pushButton_unforbidden_cams->setText(QString::fromUtf8("取消全员禁用视频"));
    ui->pushButton_forbidden_cams->setText(QString::fromUtf8("全员禁用视频"));
    ui->pushButton_search_user->setText(QString::fromUtf8("搜索"));
    ui->pushButton_search_user2->setText(QString::fromUtf8("搜索"));
    ui->pushButton_quitSearch->setText(QString::fromUtf8("取消"));
    // "取消全员禁用视频" takes the place of the shorter "全员禁用视频": both keep the
    // room their texts need.
    for (QPushButton* b : {ui->pushButton_unforbidden_cams, ui->pushButton_forbidden_cams})
        b->setMinimumWidth(b->sizeHint().width());
    ui->lineEdit_searchKey->setPlaceholderText(QString::fromUtf8("请输入想要搜索的名字"));
    ui->widget_search->hide();
    hide();

    m_moreMenu = new QMenu(this);
    m_combineAction = addMenuAction("combin", QString());
    updateCombineAction();
    m_putdownAllAction = addMenuAction("putdownAll", QString::fromUtf8("放下所有手"));
    connect(m_combineAction, SIGNAL(triggered(bool)), this, SLOT(slots_combinwnd(bool)));
    connect(m_putdownAllAction, SIGNAL(triggered(bool)), this, SLOT(slot_putdwonAll()));
}

// The menu, its actions and the timer have this page as their direct or indirect Qt parent and go
// with it; the form object has no parent and must be deleted by hand.
CUserPageUi::~CUserPageUi()
{
    delete ui;
}

QAction* CUserPageUi::addMenuAction(const QString& name, const QString& text)
{
    auto* action = new QAction(text, m_moreMenu);
    action->setObjectName(name);
    action->setCheckable(true);
    action->setToolTip(text);
    m_moreMenu->addAction(action);
    return action;
}

// A checkable action flips its own mark when triggered, so the mark is set again from m_docked
// here, and slot_more calls this before each showing of the menu.
void CUserPageUi::updateCombineAction()
{
    const QString text = get_string_var(m_docked ? "orv3.meeting.split_window" : "orv3.meeting.merge_window");
    m_combineAction->setText(text);
    m_combineAction->setToolTip(text);
    m_combineAction->setChecked(m_docked);
}

void CUserPageUi::setRoomWindow(IRoomPageHost* room)
{
    // A null room is ignored and the earlier one stays in use.
    if (room)
        m_room = room;
}

bool CUserPageUi::hostView() const
{
    // Without a room the answer is no, so the page behaves as it does for an ordinary participant.
    return m_room && m_room->isHost();
}

QString CUserPageUi::selfId() const
{
    return m_room ? m_room->getSelfUserId() : QString();
}

void CUserPageUi::setTitleBarVisible(bool visible)
{
    if (visible) {
        ui->widget_tip->show();
        ui->pushButton_search_user->hide();
    } else {
        ui->widget_tip->hide();
    }
}

void CUserPageUi::setTitle(const QString& text)
{
    setWindowTitle(text);
    ui->label_userNumber->setText(text);
}

QString CUserPageUi::title() const
{
    return ui->label_userNumber->text();
}

QString CUserPageUi::searchText() const
{
    return ui->lineEdit_searchKey->text();
}

void CUserPageUi::setSearchText(const QString& text)
{
    ui->lineEdit_searchKey->setText(text);
}

bool CUserPageUi::isSearchVisible() const
{
    // Asks whether the panel itself was hidden. isVisible would also be false while the whole page
    // is hidden, and rows added then would skip the filter.
    return !ui->widget_search->isHidden();
}

void CUserPageUi::setSearchVisible(bool visible)
{
    ui->widget_search->setVisible(visible);
}

void CUserPageUi::setCombineActionVisible(bool visible)
{
    m_combineAction->setVisible(visible);
}

// ---- rows ----


int CUserPageUi::count() const
{
    // Commits the waiting joins first, hence the const_cast, so the number includes rows added
    // earlier in an open batch.
    const_cast<CUserPageUi*>(this)->commitAppends();
    return ui->listWidget->count();
}

QString CUserPageUi::uidOf(const QListWidgetItem* item) const
{
    return item ? item->data(Qt::UserRole).toString() : QString();
}

// The pointer leads into m_states and must not be kept across an insertion or removal there. A row
// number outside the list gives null.
UserRowState* CUserPageUi::stateAt(int row)
{
    QListWidgetItem* item = ui->listWidget->item(row);
    if (!item)
        return nullptr;
    auto it = m_states.find(uidOf(item));
    return it == m_states.end() ? nullptr : &it.value();
}

// Finds a user as soon as insertRow has stored the state, even while the list item is still
// waiting in m_appends.
const UserRowState* CUserPageUi::rowState(const QString& uid) const
{
    auto it = m_states.constFind(uid);
    return it == m_states.constEnd() ? nullptr : &it.value();
}

// Just looks: a row without a widget gives null. itemAt and getUserItem build the missing widget
// instead.
CUserItem* CUserPageUi::widgetOf(QListWidgetItem* item) const
{
    return item ? qobject_cast<CUserItem*>(ui->listWidget->itemWidget(item)) : nullptr;
}

int CUserPageUi::widgetCount() const
{
    const_cast<CUserPageUi*>(this)->commitAppends();
    return m_withWidget.size();
}

CUserItem* CUserPageUi::itemAt(int row) const
{
    const_cast<CUserPageUi*>(this)->commitAppends();
    return const_cast<CUserPageUi*>(this)->materialize(ui->listWidget->item(row));
}

CUserItem* CUserPageUi::getUserItem(const QString& uid) const
{
    const_cast<CUserPageUi*>(this)->commitAppends();
    // An unknown id gives a null item, which materialize passes on as a null widget.
    return const_cast<CUserPageUi*>(this)->materialize(m_items.value(uid));
}

QStringList CUserPageUi::userIds() const
{
    const_cast<CUserPageUi*>(this)->commitAppends();
    QStringList ids;
    ids.reserve(count());
    for (int i = 0; i < count(); ++i)
        ids << uidOf(ui->listWidget->item(i));
    return ids;
}

// Stores the state and makes the list item, but no widget. Null is returned when the row has
// merely been queued for the batch.
QListWidgetItem* CUserPageUi::insertRow(const UserItemInfo& info)
{
    const QString uid = QString::fromUtf8(info.user.userId.data(), int(info.user.userId.size()));
    UserRowState state;
    state.user = info.user;
    state.isSelf = info.isSelf;
    state.isMaster = info.isMaster;
    state.flagStyle = info.flagStyle;
    state.handRaised = hand_state_of(info.user.userData) == HandState::Raised;

    // Only a new, ordinary user without a fixed index may wait, because such a row simply goes to
    // the end. The state is stored at once so that a second join with the same id is recognised
    // here.
    if (m_inBatch && info.index < 0 && !info.isSelf && !info.isMaster && !m_states.contains(uid)) {
        m_states.insert(uid, state);
        m_appends << uid;
        return nullptr;
    }
    // Earlier joins must be in the list before this row, or a given index would count too few rows
    // and an appended row would land ahead of them.
    commitAppends();
    auto* item = new QListWidgetItem;
    item->setSizeHint(QSize(0, kRowHeight));
    item->setData(Qt::UserRole, uid);
    // A negative index lets the role choose the place: own row 0, host row 1, others at the end.
    // Qt puts a position past the end at the end, so a host joining an empty list gets row 0.
    if (info.index < 0) {
        if (info.isSelf)
            ui->listWidget->insertItem(0, item);
        else if (info.isMaster)
            ui->listWidget->insertItem(1, item);
        else
            ui->listWidget->addItem(item);
    } else {
        ui->listWidget->insertItem(info.index, item);
        qDebug() << "is master:" << info.isMaster << "isself :" << info.isSelf << "user name"
                 << QString::fromUtf8(info.user.userName.c_str()) << "index:" << info.index;
    }
    // A batch just remembers its newest row and scrolls once in settleCurrent; a single join
    // restores the choice or scrolls right away.
    if (m_inBatch)
        m_batchCurrent = item;
    else
        restoreChosenRow(item);
    // A row that joins during a search obeys the filter like the rest.
    if (isSearchVisible())
        item->setHidden(!matches_search(state, searchText()));
    m_items.insert(uid, item);
    m_states.insert(uid, state);
    scheduleRefresh();
    return item;
}

// Puts all waiting rows in with one insertItems call, so the view handles one insertion instead of
// one for each user, and then fills the blank items. With 3 rows present and 2 waiting, first is 3
// and the new items are rows 3 and 4.
void CUserPageUi::commitAppends()
{
    if (m_appends.isEmpty())
        return;
    const QStringList uids = m_appends;
    // Emptied before the list is touched, so a nested call finds nothing left to insert.
    m_appends.clear();
    QListWidget* list = ui->listWidget;
    const int first = list->count();
    QStringList blanks;
    blanks.reserve(uids.size());
    for (int i = 0; i < uids.size(); ++i)
        blanks << QString();
    list->insertItems(first, blanks);
    const bool searching = isSearchVisible();
    const QString key = searchText();
    for (int i = 0; i < uids.size(); ++i) {
        QListWidgetItem* item = list->item(first + i);
        item->setSizeHint(QSize(0, kRowHeight));
        item->setData(Qt::UserRole, uids[i]);
        if (searching)
            item->setHidden(!matches_search(m_states.value(uids[i]), key));
        m_items.insert(uids[i], item);
    }
    m_batchCurrent = list->item(list->count() - 1);
    scheduleRefresh();
}

void CUserPageUi::beginRowBatch()
{
    // This is a flag, not a counter: one endRowBatch closes the batch however many times it was
    // begun.
    m_inBatch = true;
}

void CUserPageUi::endRowBatch(bool settle)
{
    commitAppends();
    m_inBatch = false;
    // Without settle the newest row stays remembered, and a later batch that does settle can still
    // scroll to it.
    if (settle && m_batchCurrent)
        m_settleTimer->start();
    scheduleRefresh();
}

void CUserPageUi::settleCurrent()
{
    // The newest row may have been removed during the wait. dropRow clears the pointer in that
    // case, so no deleted item is used here.
    QListWidgetItem* newest = m_batchCurrent && ui->listWidget->row(m_batchCurrent) >= 0 ? m_batchCurrent : nullptr;
    m_batchCurrent = nullptr;
    restoreChosenRow(newest);
    scheduleRefresh();
}

// Puts the selection back on the row the user chose after Qt has moved it. With no choice, the
// selection is cleared and the list scrolls to follow, if one is given.
void CUserPageUi::restoreChosenRow(QListWidgetItem* follow)
{
    m_restoringCurrent = true;
    QListWidgetItem* chosen = m_chosenUid.isEmpty() ? nullptr : m_items.value(m_chosenUid, nullptr);
    if (chosen) {
        if (ui->listWidget->currentItem() != chosen || !chosen->isSelected())
            ui->listWidget->setCurrentItem(chosen);
    } else {
        ui->listWidget->clearSelection();
        // Without a choice the list follows the row that came or moved, unmarked.
        if (follow)
            ui->listWidget->scrollToItem(follow);
    }
    // Also ends the guard that dropRow and moveUserItem raise before taking a row out, so both
    // must reach this call.
    m_restoringCurrent = false;
}

CUserItem* CUserPageUi::addUserItem(UserItemInfo info)
{
    // Inside a batch an ordinary join returns null, since its row does not exist yet; addUserRow
    // suits callers that need no widget.
    return materialize(insertRow(info));
}

void CUserPageUi::addUserRow(UserItemInfo info)
{
    insertRow(info);
}

// Returns the row's widget, building it from the stored state if needed. Anything a widget shows
// must therefore also be in UserRowState, or it is lost when the widget is dropped and made again.
CUserItem* CUserPageUi::materialize(QListWidgetItem* item)
{
    if (!item)
        return nullptr;
    if (CUserItem* existing = widgetOf(item))
        return existing;
    auto it = m_states.find(uidOf(item));
    if (it == m_states.end())
        return nullptr;
    const UserRowState& state = it.value();
    auto* row = new CUserItem(state.user, ui->listWidget);
    row->setMaster(state.isMaster);
    row->setSelf(state.isSelf);
    // The setters above merely store the roles, so the name has to be drawn after them to carry
    // the right marks.
    row->updateDisplayName();
    row->setFlagStyle(state.flagStyle);
    // A new row starts with microphone and camera off, so just the states that differ from a fresh
    // row are applied.
    if (state.microphoneOn)
        row->setMicrophoneOn(true);
    if (state.cameraOn)
        row->setCameraOn(true);
    if (state.handRaised)
        row->setHandRaised(true);
    if (!state.videoIconVisible)
        row->setVideoIconVisible(false);
    // Comes after the microphone state so that a stored icon is the last one set.
    applyAudioIcon(row, state);
    connect(row, SIGNAL(sig_renameUser(QString&)), this, SLOT(slot_rename(QString&)));
    connect(row, SIGNAL(sig_listItemEntered(CUserItem*)), this, SLOT(slot_enterListItem(CUserItem*)));
    connect(row, SIGNAL(sig_putdownUser(QString&)), this, SLOT(slot_putdownOther(QString&)));
    connect(row, SIGNAL(sig_userItemMenu(QString&)), this, SLOT(slot_userItemMenu(QString&)));
    ui->listWidget->setItemWidget(item, row);
    m_withWidget.insert(item);
    return row;
}

// Takes away the widget alone. The item and its state stay, and materialize can build the row
// again.
void CUserPageUi::dropWidget(QListWidgetItem* item)
{
    QWidget* widget = ui->listWidget->itemWidget(item);
    if (!widget)
        return;
    // Cuts the signals first, so a widget on its way out cannot reach the page's slots.
    widget->disconnect();
    ui->listWidget->removeItemWidget(item);
    m_withWidget.remove(item);
}

void CUserPageUi::applyAudioIcon(CUserItem* widget, const UserRowState& state)
{
    // An empty path means no special icon is stored, and the one belonging to the microphone state
    // stands.
    if (widget && !state.audioIcon.isEmpty())
        widget->setAudioPixmap(row_pixmap(state.audioIcon));
}

// Many calls before the event loop runs again lead to one refresh. Being queued, it starts after
// the calling code has finished changing the list.
void CUserPageUi::scheduleRefresh()
{
    if (m_refreshQueued)
        return;
    m_refreshQueued = true;
    QMetaObject::invokeMethod(this, "refreshVisibleRows", Qt::QueuedConnection);
}

// Makes the widgets of the rows in view and a few around them, and drops those far away.
void CUserPageUi::refreshVisibleRows()
{
    // commitAppends itself asks for a refresh. With the flag still set that request is absorbed;
    // clearing the flag first would queue a needless second run.
    commitAppends();
    m_refreshQueued = false;
    QListWidget* list = ui->listWidget;
    const int n = list->count();
    if (n == 0)
        return;
    int first = 0;
    // While the list is hidden no position can be read from it, so the top rows are prepared. An
    // empty spot at the top also counts as row 0.
    if (list->isVisible()) {
        const QModelIndex top = list->indexAt(QPoint(1, 1));
        first = top.isValid() ? top.row() : 0;
    }
    // The extra row covers one cut off at the bottom edge: a viewport 430 high gives 430 / 42 + 1
    // = 11. The minimum of 1 holds for a viewport without height.
    const int shown = std::max(1, list->viewport()->height() / kRowHeight + 1);
    // Rows hidden by a search take no place: count only the rows that show.
    int from = first, made = 0;
    // Steps back until 30 showing rows are passed or the list begins. With first at 500 and
    // nothing hidden, from ends at 470.
    for (int back = 0; from > 0 && back < kRowsAround; --from)
        if (!list->item(from - 1)->isHidden())
            ++back;
    // Widgets are made a slice at a time, the rows in view first, so that a long list
    // coming into view keeps the window answering.
    QElapsedTimer clock;
    clock.start();
    bool more = false;
    int to = from;
    // Continuing that example with 11 rows shown, the first pass covers rows 500 to 510 and the
    // second rows 470 to 540, skipping those already made; to ends at 541.
    for (int pass = 0; pass < 2; ++pass) {
        made = 0;
        const int start = pass == 0 ? first : from;
        for (to = start; to < n && made < (pass == 0 ? shown : shown + 2 * kRowsAround); ++to) {
            QListWidgetItem* item = list->item(to);
            if (item->isHidden())
                continue;
            ++made;
            if (list->itemWidget(item))
                continue;
            // Time is checked just before a widget would be made, so passing over finished rows
            // never ends the slice.
            if (clock.elapsed() >= kMakeSliceMs) {
                more = true;
                break;
            }
            materialize(item);
        }
        if (more)
            break;
    }
    // The rest is done in another queued call, which lets input and painting in between. Rows made
    // so far are skipped then, so the work moves forward.
    if (more)
        scheduleRefresh();
    // Collected first because dropWidget removes entries from the set being walked. With from 470
    // and to 541, rows before 270 and after 741 lose their widgets.
    QList<QListWidgetItem*> far;
    for (QListWidgetItem* item : qAsConst(m_withWidget)) {
        const int i = list->row(item);
        if (i < from - kRowsKept || i > to + kRowsKept)
            far << item;
    }
    for (QListWidgetItem* item : qAsConst(far))
        dropWidget(item);
}

void CUserPageUi::dropRow(int row)
{
    QListWidgetItem* item = ui->listWidget->item(row);
    if (!item)
        return;
    const QString uid = uidOf(item);
    QWidget* widget = ui->listWidget->itemWidget(item);
    if (widget)
        widget->disconnect();
    // The settle timer may still be running, and must not find a pointer to the item deleted
    // below.
    if (item == m_batchCurrent)
        m_batchCurrent = nullptr;
    m_withWidget.remove(item);
    // Taking out the current row makes Qt select another one; the guard keeps that from being
    // stored as the user's choice.
    m_restoringCurrent = true;
    // takeItem hands the item over to the caller, so it has to be deleted here.
    delete ui->listWidget->takeItem(row);
    delete widget;
    m_items.remove(uid);
    m_states.remove(uid);
    // The choice ends with the row, so a user who leaves and joins again is not selected.
    if (uid == m_chosenUid)
        m_chosenUid.clear();
    restoreChosenRow();
}

void CUserPageUi::removeUserItem(const kovi::orv::User& user)
{
    // A user may leave in the same batch that brought them; committing gives them a row that can
    // be removed.
    commitAppends();
    const QString uid = QString::fromUtf8(user.userId.data(), int(user.userId.size()));
    QListWidgetItem* item = m_items.value(uid);
    if (!item)
        return;
    dropRow(ui->listWidget->row(item));
    scheduleRefresh();
}

void CUserPageUi::clearUserItems()
{
    // Waiting joins go in first so that they are removed with the rest instead of appearing after
    // the clear. Rows are then taken from the end, which shifts no others.
    commitAppends();
    while (count() > 0)
        dropRow(count() - 1);
    m_withWidget.clear();
    m_items.clear();
    m_states.clear();
}

// ---- order ----

void CUserPageUi::moveUserItem(int from, int to)
{
    commitAppends();
    if (from == to)
        return;
    // Also stops a from of -1, which updataCamera passes when it has not found the user.
    UserRowState* state = stateAt(from);
    if (!state)
        return;
    // The own row and the host's row have fixed places, whatever place the caller worked out.
    if (state->isSelf)
        to = 0;
    else if (state->isMaster)
        to = 1;
    if (from == to)
        return;
    QListWidgetItem* item = ui->listWidget->item(from);
    QWidget* widget = ui->listWidget->itemWidget(item);
    // The row widget does not survive taking the item out, so it is deleted and, if there was one,
    // rebuilt from the state afterwards.
    const bool hadWidget = widget != nullptr;
    if (widget)
        widget->disconnect();
    m_restoringCurrent = true;
    ui->listWidget->takeItem(from);
    m_withWidget.remove(item);
    delete widget;
    qDebug() << "is master:" << state->isMaster << "isself :" << state->isSelf << "user name"
             << QString::fromUtf8(state->user.userName.c_str()) << "index:" << to;
    m_restoringCurrent = true;
    // The item is already out of the list, so the target counts the other rows only. In a list of
    // 5 a target of 5 is cut to 4, which is the end.
    ui->listWidget->insertItem(std::min(to, count()), item);
    restoreChosenRow(item);
    if (hadWidget)
        materialize(item);
    scheduleRefresh();
}

void CUserPageUi::updateHandup(const QString& uid, bool raised)
{
    commitAppends();
    // For the host the own row is also the host's row, so one place at the top is taken; other
    // participants have two.
    int target = hostView() ? 1 : 2;
    int from = 0;
    for (int i = 0; i < count(); ++i) {
        UserRowState* row = stateAt(i);
        if (!row)
            continue;
        if (row->user.userId == uid.toUtf8().constData()) {
            from = i;
            row->handRaised = raised;
            if (CUserItem* w = widgetOf(ui->listWidget->item(i)))
                w->setHandRaised(raised);
            if (row->isSelf)
                break;
            continue;
        }
        if (row->isSelf || row->isMaster)
            continue;
        // A raised hand goes behind rows with both hand and camera; a lowered one goes behind rows
        // with either. Take self, host, A with both, B with camera, and C, seen by a guest: C
        // raising a hand gets 2 + 1 = 3 and passes B, and lowering it gives 2 + 2 = 4, behind B
        // again.
        if (raised ? (row->handRaised && row->cameraOn) : (row->handRaised || row->cameraOn))
            ++target;
    }
    if (uid == selfId())
        target = 0;
    moveUserItem(from, target);
}

// Stores the camera state and sorts the row again. Given the camera state a row already has, it
// just finds the row's place, which updateItemStatus uses for a former host.
void CUserPageUi::updataCamera(const QString& uid, bool ison)
{
    commitAppends();
    int target = 2;
    if (uid == selfId())
        target = 0;
    else if ((m_room && m_room->isMaster(uid)) || hostView())
        target = 1;
    const UserRowState* own = rowState(uid);
    // The raised hand decides which rows stay ahead. In self, host, A with a raised hand, C, D,
    // turning on D's camera counts A alone, so D goes to 2 + 1 = 3, before C.
    const bool raised = own && own->handRaised;
    const std::string id = uid.toUtf8().toStdString();
    int from = -1;
    for (int i = 0; i < count(); ++i) {
        UserRowState* row = stateAt(i);
        if (!row)
            continue;
        if (row->user.userId == id) {
            row->cameraOn = ison;
            if (CUserItem* w = widgetOf(ui->listWidget->item(i)))
                w->setCameraOn(ison);
            from = i;
            // These rows have a fixed place, so counting the remaining ones would change nothing.
            if (row->isMaster || row->isSelf)
                break;
            continue;
        }
        if (row->isSelf || row->isMaster)
            continue;
        if (raised ? (row->handRaised && row->cameraOn) : (row->handRaised || row->cameraOn))
            ++target;
    }
    moveUserItem(from, target);
}

void CUserPageUi::updateItemStatus(const QString& masterId)
{
    commitAppends();
    int target = 0;
    if (masterId != selfId() && m_room && m_room->isMaster(masterId))
        target = 1;
    const std::string id = masterId.toUtf8().toStdString();
    int from = 0;
    QString previousId;
    bool previousCamera = false;
    for (int i = 0; i < count(); ++i) {
        UserRowState* row = stateAt(i);
        if (!row)
            continue;
        CUserItem* w = widgetOf(ui->listWidget->item(i));
        // The former host must be noted before the branch below clears its mark.
        if (row->isMaster && !row->isSelf && row->user.userId != id) {
            previousId = QString::fromStdString(row->user.userId);
            previousCamera = row->cameraOn;
        }
        if (row->user.userId == id) {
            row->isMaster = true;
            // When the local user becomes host, a raised hand is put down and the page signals it,
            // since slot_handup and slot_putdown do nothing for a host.
            if (row->isSelf) {
                row->handRaised = false;
                if (w)
                    w->setHandRaised(false);
                emit sig_putdown();
            }
            from = i;
        } else {
            row->isMaster = false;
        }
        if (w) {
            w->setMaster(row->isMaster);
            w->updateDisplayName();
        }
    }
    moveUserItem(from, target);
    // The former host no longer has a fixed place and is sorted among the others. This comes after
    // the new host's move, and updataCamera looks up the row again because that move may have
    // shifted it.
    if (!previousId.isEmpty())
        updataCamera(previousId, previousCamera);
}

void CUserPageUi::resortRaisedHands()
{
    commitAppends();
    for (int i = 0; i < count(); ++i) {
        UserRowState* row = stateAt(i);
        // The hand state does not change here; updateHandup is used to work out the place again,
        // including the count of fixed rows at the top.
        if (row && row->handRaised)
            updateHandup(QString::fromStdString(row->user.userId), true);
    }
}

// ---- marks and icons ----

void CUserPageUi::updateMicphone(const QString& uid, bool ison)
{
    commitAppends();
    auto it = m_states.find(uid);
    if (it == m_states.end())
        return;
    it->microphoneOn = ison;
    // The path is kept in the state, so a row without a widget shows the right icon once it is
    // made.
    it->audioIcon = app_dir_path() + (ison ? "custom/images/bt_audio_open.png" : "custom/images/bt_audio_close.png");
    if (CUserItem* w = widgetOf(m_items.value(uid))) {
        w->setMicrophoneOn(ison);
        applyAudioIcon(w, *it);
    }
}

void CUserPageUi::updateAllMicphone(bool ison, bool ismaster)
{
    commitAppends();
    for (int i = 0; i < count(); ++i) {
        UserRowState* row = stateAt(i);
        // The row of m_hostId keeps its microphone state when the others are switched together.
        if (!row || uidOf(ui->listWidget->item(i)) == m_hostId)
            continue;
        row->microphoneOn = ison;
        // A stored level icon would otherwise come back over the new microphone state when the
        // widget is rebuilt.
        row->audioIcon.clear();
        if (CUserItem* w = widgetOf(ui->listWidget->item(i)))
            w->setMicrophoneOn(ison);
    }
    // The host sees the button for the opposite action: mute while microphones are on, unmute
    // while they are off. Others see neither.
    ui->pushButton_muteall->setVisible(ismaster && ison);
    ui->pushButton_unmuteall->setVisible(ismaster && !ison);
}

void CUserPageUi::updateForbiddenState(bool forbiddend, bool ismaster)
{
    ui->pushButton_forbidden_cams->setVisible(ismaster && !forbiddend);
    ui->pushButton_unforbidden_cams->setVisible(ismaster && forbiddend);
}

void CUserPageUi::updateLocalVideoStatus(bool ishow)
{
    commitAppends();
    for (int i = 0; i < count(); ++i) {
        UserRowState* row = stateAt(i);
        if (!row || !row->isSelf)
            continue;
        // Applies to the own row only, and is stored so that a rebuilt widget keeps the icon
        // hidden or shown.
        row->videoIconVisible = ishow;
        if (CUserItem* w = widgetOf(ui->listWidget->item(i)))
            w->setVideoIconVisible(ishow);
    }
}

void CUserPageUi::updateUserName(const kovi::orv::User& user)
{
    commitAppends();
    const QString uid = QString::fromUtf8(user.userId.data(), int(user.userId.size()));
    auto it = m_states.find(uid);
    if (it == m_states.end())
        return;
    // Replaces the user data but leaves the hand, camera and microphone states of the row as they
    // are.
    it->user = user;
    QListWidgetItem* item = m_items.value(uid);
    if (CUserItem* w = widgetOf(item)) {
        w->setUser(user);
        w->updateDisplayName();
    }
    // A new name may begin or cease to match the running search.
    if (item && isSearchVisible())
        item->setHidden(!matches_search(*it, searchText()));
}

QString CUserPageUi::getUserItemFlagBkgroud()
{
    return "QLabel{background-color:" + next_avatar_color() + ";}";
}

CUserItem* CUserPageUi::updateUserAudioLeve(const QString& uid, int value)
{
    commitAppends();
    static const char* const icons[] = {"custom/images/audio/a0.png", "custom/images/audio/a1.png",
                                        "custom/images/audio/a2.png", "custom/images/audio/a3.png",
                                        "custom/images/audio/a4.png"};
    // Levels outside 0 to 9 are ignored, which keeps the index inside the five icons: 7 / 2 gives
    // 3, and 9 / 2 gives 4, the last one.
    if (value >= 0 && value <= 9) {
        auto it = m_states.find(uid);
        // A closed microphone keeps its icon: the engine may still report a level for it.
        if (it != m_states.end() && it->microphoneOn) {
            const QString icon = app_dir_path() + icons[value / 2];
            // Only a row whose icon changes is touched.
            if (it->audioIcon != icon) {
                it->audioIcon = icon;
                applyAudioIcon(widgetOf(m_items.value(uid)), *it);
            }
        }
    }
    return widgetOf(ui->listWidget->item(count() - 1));
}

void CUserPageUi::setAudioIcon(CUserItem* item, const QString& iconname)
{
    if (!item)
        return;
    auto it = m_states.find(item->userId());
    // Stored as well as shown, so the icon outlives the widget.
    if (it != m_states.end())
        it->audioIcon = iconname;
    item->setAudioPixmap(row_pixmap(iconname));
}

// ---- the user's actions ----

void CUserPageUi::slots_combinwnd(bool checked)
{
    emit sig_combineToMainWnd(checked);
}

void CUserPageUi::slot_muteall()
{
    emit sig_muteAllclicked();
}

void CUserPageUi::slot_forbiddenCams()
{
    emit sig_forbiddenCams();
}

void CUserPageUi::slot_handup()
{
    // A host has no hand to raise, so neither the row nor the buttons change.
    if (hostView())
        return;
    // The own row and the buttons change at once, before the signal goes out, without waiting for
    // an answer.
    updateHandup(selfId(), true);
    ui->pushButton_putdown->show();
    ui->pushButton_handup->hide();
    emit sig_handup();
}

void CUserPageUi::slot_putdown()
{
    if (hostView())
        return;
    updateHandup(selfId(), false);
    ui->pushButton_handup->show();
    ui->pushButton_putdown->hide();
    emit sig_putdown();
}

void CUserPageUi::slot_rename(QString& uid)
{
    emit sig_renameUser(uid);
}

void CUserPageUi::slot_userItemMenu(QString& uid)
{
    if (m_room)
        m_room->slot_userItemMenu(uid);
}

void CUserPageUi::slot_enterListItem(CUserItem* item)
{
    if (!item || !m_room)
        return;
    // The host gets buttons on every row. Others get them on their own row alone, with hostView
    // false so that putting hands down is not offered.
    if (m_room->isHost())
        item->showHoverButtons(true, true);
    else if (item->isSelf())
        item->showHoverButtons(true, false);
}

void CUserPageUi::slot_putdwonAll()
{
    emit sig_putdownAll();
}

void CUserPageUi::slot_putdownOther(QString& uid)
{
    emit sig_putdownOther(uid);
}

void CUserPageUi::slot_searchUser()
{
    ui->widget_search->show();
}

void CUserPageUi::slot_quitSearch()
{
    ui->widget_search->hide();
    ui->lineEdit_searchKey->clear();
    // Clearing a box that is already empty sends no textChanged, so the filter is reset directly.
    slot_searchKeyChanged(QString());
}

void CUserPageUi::slot_searchKeyChanged(const QString& text)
{
    commitAppends();
    for (int i = 0; i < count(); ++i) {
        const UserRowState* row = stateAt(i);
        // Hidden rows keep their row numbers, so moves and the counting of targets work the same
        // during a search.
        if (row)
            ui->listWidget->item(i)->setHidden(!matches_search(*row, text));
    }
    // Hiding or showing rows can bring others into view without any scrolling, and these may still
    // lack widgets.
    scheduleRefresh();
}

void CUserPageUi::slot_more()
{
    updateCombineAction();
    // Worked out at each opening, because full screen and the host role can change between two
    // uses of the menu.
    m_combineAction->setVisible(!(m_room && m_room->isFullScreen()));
    m_putdownAllAction->setVisible(hostView());
    m_moreMenu->exec(QCursor::pos());
}

// ---- widget events ----

void CUserPageUi::closeEvent(QCloseEvent* event)
{
    emit sig_close_userpage();
    qDebug() << "close";
    QWidget::closeEvent(event);
}

bool CUserPageUi::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ui->listWidget->viewport() && (event->type() == QEvent::Resize || event->type() == QEvent::Show))
        scheduleRefresh();
    // The event is only observed and still reaches the viewport.
    return QWidget::eventFilter(watched, event);
}

void CUserPageUi::showEvent(QShowEvent* event)
{
    // Rows may have joined while the page was hidden, when only the top of the list was being
    // prepared.
    scheduleRefresh();
    // The menu button goes away for participants who are not host while the room is in screen
    // sharing mode; it is judged anew at each show.
    const bool hideMore = m_room && !m_room->isHost() && m_room->isShareScreenMode();
    ui->toolButton_more->setVisible(!hideMore);
    QWidget::showEvent(event);
}
