/*
 * Runs the chat panel: a list of time, header and message rows, a box of receivers and the input
 * field. Received messages wait in a queue while the panel is visible, own ones are added at once;
 * both go through addHeaderRow and addMessageRow into m_gathered, and commitRows hands them to the
 * model in one step. Row widgets are made separately, by a deferred pass that covers only the rows
 * near the visible area. The receiver box, the tip about a departed receiver and the enabled state
 * of the input change together, and row 0 of the box has to stay the entry for everybody.
 */
#include "modules/cchatpageui.h"

#include "modules/chatmsgitem.h"
#include "modules/ctextedit.h"
#include "shell/apputils.h"
#include "shell/enginetext.h"

#include <QComboBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QScrollBar>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QTimer>
#include <QVBoxLayout>

using kovi::orv::User;

namespace {

constexpr int kPanelWidth = 430;
constexpr int kPanelHeight = 450;
constexpr int kNewTimeRowSeconds = 60;

// The cast is valid only for key events, so callers must test the event type first.
bool is_enter(const QEvent* event)
{
    const int key = static_cast<const QKeyEvent*>(event)->key();
    return key == Qt::Key_Enter || key == Qt::Key_Return;
}

}  // namespace

CChatPageUI::CChatPageUI(QWidget* parent) : QWidget(parent)
{
    buildUi();
    // Added first and therefore row 0, which slot_combox_select and removeReceiver count on. It
    // gets no userId, and sendInput takes an empty id as a public message.
    User everybody;
    everybody.userName = "所有人";
    addReceiver(everybody);
    setWindowTitle(get_string_var("orv3.meeting.chat"));
    setWindowFlags((windowFlags() & ~Qt::WindowMaximizeButtonHint & ~Qt::WindowMinimizeButtonHint) |
                   Qt::WindowStaysOnTopHint);
    // -1 means that there is no row yet.
    m_lastItem = -1;
}

void CChatPageUI::buildUi()
{
    setFixedWidth(kPanelWidth);
    setFixedHeight(kPanelHeight);
    setObjectName("chatWindow");
    setStyleSheet("QListView::item{border:0px solid #8AA0B8;}"
                  "QComboBox#usersName_combox{min-width:90px;max-width:90px;min-height:18px;max-height:18px;"
                  "background:rgb(230,230,230);border-width:0px;}"
                  "QComboBox#usersName_combox::drop-down{subcontrol-origin:padding;subcontrol-position:top right;"
                  "width:20px;height:20px;background:rgb(230,230,230);}");

    m_mainLayout = new QVBoxLayout(this);
    m_mainLayout->setContentsMargins(0, 0, 0, 0);
    m_mainLayout->setSpacing(0);

    m_list = new QListView(this);
    m_rows = new ChatRowModel(m_list);
    m_list->setModel(m_rows);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setStyleSheet("background-color: rgb(245,245,245)");
    m_mainLayout->addWidget(m_list);

    m_receiverRow = new QHBoxLayout();
    m_caption = new QLabel(QString::fromUtf8("发送给:"), this);
    m_caption->setFixedWidth(65);
    m_caption->setStyleSheet("background-color: rgb(245,245,245);padding-left:3px");
    m_receiverRow->addWidget(m_caption);
    m_receivers = new QComboBox(this);
    m_receivers->setObjectName("usersName_combox");
    m_receiverRow->addWidget(m_receivers);
    m_privateMark = new QLabel(QString::fromUtf8("(私聊)"), this);
    m_privateMark->setFixedWidth(50);
    m_privateMark->hide();
    m_privateMark->setStyleSheet("background-color: rgb(245,245,245);color:rgb(250,0,0);");
    m_receiverRow->addWidget(m_privateMark);
    m_receiverRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_mainLayout->addLayout(m_receiverRow);

    m_input = new CTextEdit(this);
    QFont inputFont(QString::fromUtf8("微软雅黑"));
    inputFont.setPointSize(10);
    m_input->setFont(inputFont);
    m_input->setPlaceholderText(QString::fromUtf8("请输入消息..."));
    m_input->setFixedHeight(80);
    m_input->installEventFilter(this);
    m_mainLayout->addWidget(m_input);

    m_leaveTip = new QLabel(this);
    m_leaveTip->setTextFormat(Qt::PlainText);
    m_leaveTip->hide();
    m_leaveTip->setStyleSheet("background-color: rgb(255,240,180);color: rgb(180,160,130);font: 12pt ;"
                              "font-weight:bold; padding-left:25px");
    m_leaveTipClose = new QPushButton(this);
    m_leaveTipClose->setObjectName("btn_close_leavetip_label");
    m_leaveTipClose->hide();
    m_leaveTipClose->setCursor(Qt::PointingHandCursor);

    // Tips of the panel's own (a message too long to send), above the receiver row.
    m_notice = new QLabel(this);
    m_notice->setObjectName("label_chat_notice");
    m_notice->setTextFormat(Qt::PlainText);
    m_notice->setAlignment(Qt::AlignCenter);
    m_notice->setStyleSheet("background-color: rgb(255,240,180);color: rgb(180,120,60);");
    m_notice->hide();

    // Scrolling brings rows into view that have no widget yet, so each move of the bar asks for a
    // placement pass.
    connect(m_list->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { schedulePlacement(); });
    connect(m_receivers, SIGNAL(currentIndexChanged(int)), this, SLOT(slot_combox_select(int)));
    connect(m_leaveTipClose, SIGNAL(clicked(bool)), this, SLOT(slot_closeTipLabel()));
}

void CChatPageUI::setSelfInfo(const QString& name, const QString& id)
{
    // An empty id is ignored and leaves the earlier name and id in place.
    if (id.isEmpty())
        return;
    m_selfId = id;
    m_selfName = name;
}

// ---- rows ----

void CChatPageUI::appendRow(const ChatRowModel::Row& row)
{
    m_gathered.append(row);
    // This is the row number the entry will have after commitRows. With 10 rows in the model, the
    // second gathered row gets 10 + 2 - 1 = 11. Until the commit, the model has no such row.
    m_lastItem = m_rows->rowCount() + m_gathered.size() - 1;
}

void CChatPageUI::commitRows()
{
    if (m_gathered.isEmpty())
        return;
    // All gathered rows go in as one model change, so the view is not updated for each of them.
    m_rows->append(m_gathered);
    m_gathered.clear();
    schedulePlacement();
}

void CChatPageUI::addHeaderRow(const QString& name, const QString& peerId, bool sent, const QDateTime& time,
                               bool isPublic)
{
    // The gap is measured from the previous message, not from the last time row. Messages at 0, 50
    // and 100 seconds share one time row; the next needs to come later than 160 seconds to get a
    // new one.
    if (m_lastTime.isNull() || time > m_lastTime.addSecs(kNewTimeRowSeconds)) {
        ChatRowModel::Row timeRow;
        timeRow.type = ChatRowModel::TimeRow;
        timeRow.text = QDateTime::currentDateTime().toString("yyyy/MM/dd hh:mm:ss");
        timeRow.sizeHint = QSize(width() - 10, 24);
        appendRow(timeRow);
    }
    m_lastTime = time;

    // A header is left out while the conversation goes on unchanged. It returns when the peer, the
    // direction or the public flag differs from the last message; a time row alone does not bring
    // one.
    bool changed = false;
    if (sent && peerId != m_lastReceiver) {
        m_lastReceiver = peerId;
        changed = true;
    }
    if (!sent && peerId != m_lastSender) {
        m_lastSender = peerId;
        changed = true;
    }
    if (sent != m_lastSent || isPublic != m_lastPublic)
        changed = true;
    m_lastSent = sent;
    m_lastPublic = isPublic;
    if (!changed)
        return;

    const QString me = QString::fromUtf8("我");
    const QString a = sent ? me : name;
    QString b = sent ? name : me;
    // A received public message was addressed to everybody, not to this user. For a sent one, name
    // already holds the receiver box's text.
    if (!sent && isPublic)
        b = QString::fromUtf8("所有人");
    QString text = a + QString::fromUtf8("对") + b + QString::fromUtf8("说:");
    if (!isPublic)
        text += QString::fromUtf8("(私聊)");
    ChatRowModel::Row header;
    header.type = ChatRowModel::HeaderRow;
    header.text = text;
    header.nameA = a;
    header.nameB = b;
    header.isPublic = isPublic;
    header.kind = sent ? int(ChatMsgItem::OwnMessage) : int(ChatMsgItem::OtherMessage);
    header.sizeHint = QSize(width() - 10, 24);
    appendRow(header);
}

void CChatPageUI::addMessageRow(const QString& text, int kind)
{
    // simplified turns each run of white space, line breaks included, into one space, so the row
    // shows "a b" for an input of "a", a line break and "b".
    const QString simplified = text.simplified();
    ChatRowModel::Row message;
    message.type = ChatRowModel::MessageRow;
    message.text = simplified;
    message.kind = kind;
    // The height is computed from the text alone, so the view can lay out rows that have no
    // widget.
    message.sizeHint = QSize(width() - 10, ChatMsgItem::bubbleSizeFor(simplified, width()).height() + 15);
    appendRow(message);
    // Remembered for markLastSentFailed, since received rows may follow before a failure is
    // reported.
    if (kind == ChatMsgItem::OwnMessage)
        m_lastOwnItem = m_lastItem;
}

QWidget* CChatPageUI::createRowWidget(int r)
{
    const ChatRowModel::Row& row = m_rows->row(r);
    if (row.type == ChatRowModel::TimeRow) {
        auto* label = new QLabel(row.text, m_list);
        label->setFixedHeight(30);
        label->setAlignment(Qt::AlignCenter);
        label->setStyleSheet("background-color:rgb(245,245,245);");
        return label;
    }
    if (row.type == ChatRowModel::HeaderRow)
        return new ChatMsgItem(this, row.nameA, row.nameB, row.isPublic, row.kind);
    auto* message = new ChatMsgItem(this, row.text, row.kind);
    // The failed mark is read from the model, because a widget is discarded when its row scrolls
    // away and made anew later.
    message->setSendFailed(row.failed);
    return message;
}

void CChatPageUI::schedulePlacement()
{
    // Many requests within one turn of the event loop end in a single pass. With this as the
    // context object, the call is dropped if the panel is destroyed first.
    if (m_placementPending)
        return;
    m_placementPending = true;
    QTimer::singleShot(0, this, [this] { placeRowWidgets(); });
}

void CChatPageUI::placeRowWidgets()
{
    // Cleared at the start, so that this pass can schedule the next one itself.
    m_placementPending = false;
    constexpr int kSpareRows = 2;
    // Making a row widget takes a while: a pass makes a few, the bottom ones first,
    // and leaves the rest to the next turn of the loop.
    constexpr int kWidgetsPerPass = 4;
    const int count = m_rows->rowCount();
    // This empty range holds for a hidden panel or an empty list: the loop below then removes all
    // placed widgets and none is made.
    int first = count;
    int last = -1;
    if (isVisible() && count > 0) {
        const QRect area = m_list->viewport()->rect();
        const QModelIndex top = m_list->indexAt(QPoint(1, 1));
        const QModelIndex bottom = m_list->indexAt(QPoint(1, area.bottom() - 1));
        // Rows 40 to 50 in view give the range 38 to 52. If the rows end above the lower edge,
        // bottom is invalid and the last row is taken.
        first = qMax(0, (top.isValid() ? top.row() : 0) - kSpareRows);
        last = qMin(count - 1, (bottom.isValid() ? bottom.row() : count - 1) + kSpareRows);
    }
    for (auto it = m_placed.begin(); it != m_placed.end();) {
        const int row = it->row();
        if (row < first || row > last) {
            // Passing null makes the view give up the row's widget. This comes before the erase,
            // which would invalidate the iterator.
            m_list->setIndexWidget(*it, nullptr);
            it = m_placed.erase(it);
        } else {
            ++it;
        }
    }
    int made = 0;
    for (int row = last; row >= first; --row) {
        const QModelIndex index = m_rows->index(row);
        if (m_placed.contains(index))
            continue;
        // Only missing widgets count. A range of 15 new rows takes four passes, making 4, 4, 4 and
        // 3; the fifth missing row of a pass schedules the next one.
        if (made++ == kWidgetsPerPass) {
            schedulePlacement();
            return;
        }
        QWidget* widget = createRowWidget(row);
        m_list->setIndexWidget(index, widget);
        m_placed.insert(index);
        // Time rows are plain labels and are skipped. A chat row needs its final size before
        // layoutRow arranges it.
        if (auto* chatRow = qobject_cast<ChatMsgItem*>(widget)) {
            chatRow->resize(m_list->visualRect(index).size());
            chatRow->layoutRow();
        }
    }
}

void CChatPageUI::addReceivedMessage(const QString& text, const QString& senderName, const QString& senderId,
                                     kovi::orv::uint32 time, bool isPublic)
{
    m_waiting.append(Received{text, senderName, senderId, time, isPublic});
    // A hidden panel lays nothing out: what came is added at once.
    if (!isVisible()) {
        flushReceived();
        return;
    }
    // The first message starts the timer and later ones join its batch, so a burst causes one
    // layout.
    if (m_flushPending)
        return;
    m_flushPending = true;
    QTimer::singleShot(kBatchMs, this, [this] { flushReceived(); });
}

void CChatPageUI::flushReceived()
{
    // sendInput or a message to the hidden panel can flush before the timer fires. The timer then
    // finds an empty queue, or takes newer messages a little early.
    m_flushPending = false;
    if (m_waiting.isEmpty())
        return;
    const QVector<Received> waiting = std::move(m_waiting);
    m_waiting.clear();
    for (const Received& r : waiting)
        appendReceived(r.text, r.senderName, r.senderId, r.time, r.isPublic);
    // The rows must be in the model before the next line can form an index for m_lastItem.
    commitRows();
    m_list->setCurrentIndex(m_rows->index(m_lastItem));
    m_list->scrollToBottom();
}

void CChatPageUI::appendReceived(const QString& text, const QString& senderName, const QString& senderId,
                                 kovi::orv::uint32 time, bool isPublic)
{
    const QDateTime at = QDateTime::fromSecsSinceEpoch(qint64(time));
    addHeaderRow(senderName, senderId, false, at, isPublic);
    // A peer may send more than this panel would: the rest is not laid out.
    const QString shown = text.size() > kMaxMessageLength ? text.left(kMaxMessageLength) + QString::fromUtf8("…")
                                                          : text;
    addMessageRow(shown, ChatMsgItem::OtherMessage);
}

bool CChatPageUI::sendInput()
{
    // False is returned only for a text that is too long, which tells eventFilter to keep it. Here
    // nothing is sent, yet the answer is true.
    if (m_leaveTip->isVisible())
        return true;
    const QString raw = m_input->toPlainText();
    const QString text = raw.trimmed();
    // The limit applies to the trimmed text and is tested before the input is cleared, so a
    // refused message is not lost.
    if (text.size() > kMaxMessageLength) {
        showNotice(QString::fromUtf8("消息过长，最多%1个字").arg(kMaxMessageLength));
        return false;
    }
    m_input->clear();
    if (text.isEmpty()) {
        m_list->scrollToBottom();
        if (m_lastItem >= 0)
            m_list->scrollTo(m_rows->index(m_lastItem));
        return true;
    }
    flushReceived();  // what came before stands before the own message
    const QString receiverId = m_receivers->currentData(Qt::UserRole).toString();
    const QString receiverName = m_receivers->currentText();
    const bool isPublic = receiverId.isEmpty();
    addHeaderRow(receiverName, receiverId, true, QDateTime::currentDateTime(), isPublic);
    addMessageRow(text, ChatMsgItem::OwnMessage);
    commitRows();
    m_list->scrollToBottom();
    // Emitted last, so that a receiver which calls markLastSentFailed right away already finds the
    // row in the model.
    emit sig_sendMssage(text, receiverId);
    return true;
}

void CChatPageUI::markLastSentFailed()
{
    if (m_lastOwnItem < 0)
        return;
    // The model keeps the mark for widgets made later; the next lines update the widget that may
    // be on screen now.
    m_rows->setFailed(m_lastOwnItem);
    if (auto* row = qobject_cast<ChatMsgItem*>(m_list->indexWidget(m_rows->index(m_lastOwnItem))))
        row->setSendFailed(true);
}

void CChatPageUI::showNotice(const QString& text)
{
    const int y = m_caption->y();
    m_notice->setText(text);
    // Placed over the list, ending 2 pixels above the receiver row: y - 30 + 28 = y - 2.
    m_notice->setGeometry(0, y - 30, width(), 28);
    m_notice->show();
    m_notice->raise();
    QTimer::singleShot(3000, m_notice, &QLabel::hide);
}

// ---- receivers ----

int CChatPageUI::receiverIndex(const QString& userId) const
{
    // The box's rows are looked up by user id; a row's item keeps its place in the
    // model, so its row number is found without walking the box.
    const QStandardItem* item = m_receiverItems.value(userId);
    return item ? item->row() : -1;
}

void CChatPageUI::addReceiver(const User& user)
{
    const QString id = fromEngine(user.userId);
    // A user already in the box is not added twice.
    if (receiverIndex(id) >= 0)
        return;
    m_receivers->addItem(fromEngine(user.userName), id);
    if (auto* model = qobject_cast<QStandardItemModel*>(m_receivers->model()))
        m_receiverItems.insert(id, model->item(m_receivers->count() - 1));
    // The chosen receiver who left has come back and is selected again. The index change runs
    // slot_combox_select, which removes the tip and enables the input.
    if (!m_departed.isEmpty() && id == m_departed)
        m_receivers->setCurrentIndex(m_receivers->count() - 1);
}

void CChatPageUI::removeReceiver(const std::string& userId)
{
    // Read before the removal, which changes the current entry.
    const QString currentId = m_receivers->currentData(Qt::UserRole).toString();
    const QString currentText = m_receivers->currentText();
    const QString id = fromEngine(userId);
    const int index = receiverIndex(id);
    if (index < 0)
        return;
    // The map entry goes first, because removeItem deletes the item it points to.
    m_receiverItems.remove(id);
    m_receivers->removeItem(index);
    if (currentId != id)
        return;
    // The box goes back to everybody: the entry that moved up into the departed one's
    // place is nobody the user chose.
    m_receivers->setCurrentIndex(0);
    // Set only after setCurrentIndex(0), whose slot clears m_departed and hides the tip.
    m_departed = id;
    m_leaveTip->setText(QString::fromUtf8("%1不在此教室中").arg(currentText));
    const int y = m_caption->y();
    m_leaveTip->setGeometry(0, y - 42, width(), 40);
    m_leaveTipClose->setGeometry(width() - 30, y - 30, 16, 16);
    m_leaveTip->show();
    m_leaveTipClose->show();
    m_leaveTip->raise();
    m_leaveTipClose->raise();
    // Stays disabled until the tip is closed, another receiver is chosen or the departed one
    // returns, so that no text meant for that user goes to everybody.
    m_input->setEnabled(false);
}

void CChatPageUI::updateReceiver(const User& user)
{
    const QString id = fromEngine(user.userId);
    const int index = receiverIndex(id);
    if (index < 0)
        return;
    // The id stays the same, so a rename keeps the map entry and the selection valid.
    m_receivers->setItemData(index, id, Qt::UserRole);
    m_receivers->setItemText(index, fromEngine(user.userName));
}

void CChatPageUI::slot_combox_select(int index)
{
    // Every row but 0 is a single user, so the message would be private.
    m_privateMark->setVisible(index != 0);
    slot_closeTipLabel();
}

void CChatPageUI::slot_closeTipLabel()
{
    // Once this is cleared, a return of the departed user no longer changes the selection.
    m_departed.clear();
    m_leaveTipClose->hide();
    m_leaveTip->hide();
    m_input->setEnabled(true);
    m_receivers->setEnabled(true);
}

// ---- widget events ----

void CChatPageUI::closeEvent(QCloseEvent* event)
{
    if (!m_departed.isEmpty())
        slot_closeTipLabel();
    QWidget::closeEvent(event);
}

void CChatPageUI::showEvent(QShowEvent* event)
{
    // m_lastItem may count rows that are gathered but not yet committed, hence the check against
    // the model.
    if (m_lastItem >= 0 && m_lastItem < m_rows->rowCount() &&
        m_rows->row(m_lastItem).type == ChatRowModel::MessageRow) {
        const QSize bubble = ChatMsgItem::bubbleSizeFor(m_rows->row(m_lastItem).text, width());
        m_rows->setSizeHint(m_lastItem, QSize(bubble.width(), bubble.height() + 20));
    }
    // Placement makes no widgets while the panel is hidden, so they are requested on showing.
    schedulePlacement();
    QWidget::showEvent(event);
}

bool CChatPageUI::eventFilter(QObject* watched, QEvent* event)
{
    // After a successful send the key press still goes on to the edit, and the release below
    // clears what it left there. A refused text has its press swallowed, and m_keepInput makes the
    // release skip that clearing once.
    if (watched == m_input && event->type() == QEvent::KeyPress && is_enter(event)) {
        if (!sendInput()) {
            // The refused text stays as it was typed, without the line break.
            m_keepInput = true;
            return true;
        }
    } else if (watched == m_input && event->type() == QEvent::KeyRelease && is_enter(event)) {
        if (m_keepInput) {
            m_keepInput = false;
            return true;
        }
        m_input->clear();
    }
    return QWidget::eventFilter(watched, event);
}
