// The chat with real room windows on the engine layer: routing of public and private
// messages, unread badges and the bubble, the rows of the panel, the receiver box as
// participants come and go, plain names and texts, refused and over-long messages.
#include "room/roomtestkit.h"

#include "modules/cchatbubble.h"
#include "modules/cchatpageui.h"
#include "modules/cchatspage.h"
#include "modules/chatmsgitem.h"
#include "modules/ctextedit.h"
#include "room/frametoolbar.h"
#include "room/screentoolbar.h"
#include "shell/cnumtoolbutton.h"
#include "support/testsupport.h"

#include "orvsim/roomcontrol.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::count_calls;
using roomtest::joined_frame;

namespace {

const char* const kRoom = "8050012345";

orvsim::RemoteUser remote(const std::string& id, const std::string& name)
{
    orvsim::RemoteUser u;
    u.userId = id;
    u.name = name;
    return u;
}

CChatsPage* chat_of(CWndManger* frame)
{
    return frame->roomWindow()->getChatsPage();
}

// The panel's rows top to bottom: "time", "header:<text>" or "message:<text>" (with
// " (not sent)" for a refused one), as the list's model holds them.
QStringList rows(CChatPageUI* panel)
{
    QStringList out;
    ChatRowModel* model = panel->rows();
    for (int i = 0; i < model->rowCount(); ++i) {
        const ChatRowModel::Row& row = model->row(i);
        switch (row.type) {
        case ChatRowModel::TimeRow:
            out << "time";
            break;
        case ChatRowModel::HeaderRow:
            out << "header:" + row.text;
            break;
        default:
            out << "message:" + row.text + (row.failed ? " (not sent)" : "");
        }
    }
    return out;
}

int row_count(CChatPageUI* panel)
{
    return panel->rows()->rowCount();
}

// The widget of a row, once the list has placed it.
QWidget* any_widget(CChatPageUI* panel, int row)
{
    return panel->messageList()->indexWidget(panel->rows()->index(row));
}

ChatMsgItem* row_widget(CChatPageUI* panel, int row)
{
    return qobject_cast<ChatMsgItem*>(any_widget(panel, row));
}

void type_and_enter(CChatPageUI* panel, const QString& text)
{
    panel->inputBox()->setPlainText(text);
    QTest::keyClick(panel->inputBox(), Qt::Key_Return);
}

// Picks the participant as the receiver once the panel lists them (joins reach the
// lists in the turn of the event loop after they are reported).
void choose_receiver(CChatPageUI* panel, const QString& userId)
{
    QComboBox* box = panel->receiverBox();
    QTRY_VERIFY(box->findData(userId, Qt::UserRole) >= 0);
    box->setCurrentIndex(box->findData(userId, Qt::UserRole));
}

QString frame_badge(CWndManger* frame)
{
    return frame->roomWindow()->getFrameToolbar()->chatsButton()->tipText();
}

bool badge_shown(CNumToolButton* button)
{
    return !button->findChild<QLabel*>("lab_num_tip")->isHidden();
}

}  // namespace

class TestChatsPage : public QObject {
    Q_OBJECT
private slots:
    void init() { m_fixture.beforeTest(); }
    void cleanup() { m_fixture.afterTest(); }

    // Receivers come and go in any order: each id keeps finding its own row, a
    // rename reaches that row, and a second join of a listed id adds nothing.
    void receiversFoundByIdAfterRemovals()
    {
        CChatPageUI panel(nullptr);
        QComboBox* box = panel.receiverBox();
        for (const char* id : {"a", "b", "c", "d", "e"})
            panel.addReceiver(User{id, UserStatusOnline, std::string("N") + id, std::string(), 0});
        panel.addReceiver(User{"c", UserStatusOnline, "again", std::string(), 0});
        QCOMPARE(box->count(), 6);  // everybody, then the five
        panel.removeReceiver("b");
        panel.removeReceiver("d");
        panel.updateReceiver(User{"e", UserStatusOnline, "Eve", std::string(), 0});
        panel.removeReceiver("x");  // never listed: nothing
        QStringList rows;
        for (int i = 0; i < box->count(); ++i)
            rows << box->itemData(i, Qt::UserRole).toString() + "=" + box->itemText(i);
        QCOMPARE(rows, QStringList({QString::fromUtf8("=所有人"), "a=Na", "c=Nc", "e=Eve"}));
        panel.removeReceiver("a");
        panel.addReceiver(User{"b", UserStatusOnline, "Bob", std::string(), 0});
        panel.updateReceiver(User{"c", UserStatusOnline, "Cid", std::string(), 0});
        rows.clear();
        for (int i = 0; i < box->count(); ++i)
            rows << box->itemData(i, Qt::UserRole).toString() + "=" + box->itemText(i);
        QCOMPARE(rows, QStringList({QString::fromUtf8("=所有人"), "c=Cid", "e=Eve", "b=Bob"}));
    }

    // A public message reaches everybody else, a private one only its receiver;
    // the sender's panel shows its own rows.
    void publicAndPrivateRouting()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", true, false, "Ann"));
        CWndManger* b = keep(joined_frame(kRoom, "b", false, false, "Bob"));
        CWndManger* c = keep(joined_frame(kRoom, "c", false, false, "Cid"));
        QVERIFY(a && b && c);
        RoomControl::instance().settle();
        CChatPageUI* pa = chat_of(a)->panel();
        QTRY_VERIFY(pa->receiverBox()->findData("b", Qt::UserRole) >= 0);

        // The engine stamps each message with the server's time and the sender's name.
        QSignalSpy received(chat_of(b), SIGNAL(sig_onPublicMessage(const kovi::orv::Message&)));
        const qint64 before = QDateTime::currentSecsSinceEpoch();
        type_and_enter(pa, "hello all");
        QTRY_COMPARE(received.count(), 1);
        const Message stamped = received.at(0).at(0).value<Message>();
        QVERIFY(qint64(stamped.time) >= before && qint64(stamped.time) <= QDateTime::currentSecsSinceEpoch());
        QCOMPARE(stamped.senderName, std::string("Ann"));
        QCOMPARE(stamped.senderId, std::string("a"));
        QTRY_COMPARE(rows(chat_of(b)->panel()), QStringList({"time", "header:Ann对所有人说:", "message:hello all"}));
        QTRY_COMPARE(rows(chat_of(c)->panel()), QStringList({"time", "header:Ann对所有人说:", "message:hello all"}));
        QCOMPARE(rows(pa), QStringList({"time", "header:我对所有人说:", "message:hello all"}));

        choose_receiver(pa, "b");
        QVERIFY(!pa->privateMarker()->isHidden());
        type_and_enter(pa, "just you");
        QTRY_COMPARE(row_count(chat_of(b)->panel()), 5);
        QCOMPARE(rows(chat_of(b)->panel()).mid(3), QStringList({"header:Ann对我说:(私聊)", "message:just you"}));
        QCOMPARE(rows(pa).mid(3), QStringList({"header:我对Bob说:(私聊)", "message:just you"}));
        QCOMPARE(count_calls(kRoom, "IMChat::sendPrivateMessage", "a"), 1);
        RoomControl::instance().settle();
        QCOMPARE(row_count(chat_of(c)->panel()), 3);
        QCOMPARE(chat_of(a)->unreadCount(), 0);  // nothing comes back to the sender
        QCOMPARE(chat_of(b)->unreadCount(), 2);
        QCOMPARE(chat_of(c)->unreadCount(), 1);
    }

    // Unread messages count on both chat buttons while the panel is closed.
    void unreadBadges_data()
    {
        QTest::addColumn<int>("messages");
        QTest::addColumn<QString>("badge");
        QTest::newRow("1") << 1 << "1";
        QTest::newRow("99") << 99 << "99";
        QTest::newRow("100") << 100 << "99+";
    }
    void unreadBadges()
    {
        QFETCH(int, messages);
        QFETCH(QString, badge);
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("r", "Remote")), Result(kOk));
        for (int i = 0; i < messages; ++i)
            QCOMPARE(RoomControl::instance().sendChat(kRoom, "r", "m" + std::to_string(i)), Result(kOk));
        QTRY_COMPARE(chat_of(a)->unreadCount(), messages);
        QCOMPARE(frame_badge(a), badge);
        CNumToolButton* screenBadge = a->roomWindow()->getScreenToolbar()->othersButton();
        QCOMPARE(screenBadge->tipText(), badge);
        QVERIFY(badge_shown(screenBadge));
        QVERIFY(!chat_of(a)->bubble()->isHidden());

        // Opening the panel clears the count and both badges; the next one counts 1.
        a->roomWindow()->showChatsList(true);
        QCOMPARE(chat_of(a)->unreadCount(), 0);
        QVERIFY(!badge_shown(a->roomWindow()->getFrameToolbar()->chatsButton()));
        QVERIFY(!badge_shown(screenBadge));
        QVERIFY(chat_of(a)->bubble()->isHidden());
        chat_of(a)->panel()->hide();
        QCOMPARE(RoomControl::instance().sendChat(kRoom, "r", "again"), Result(kOk));
        QTRY_COMPARE(chat_of(a)->unreadCount(), 1);
        QCOMPARE(frame_badge(a), QString("1"));
    }

    // With the panel open a message raises no bubble and no badge but reaches the panel.
    void openPanelTakesMessagesQuietly()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("r", "Remote")), Result(kOk));
        chat_of(a)->showChatPage(true);
        QVERIFY(chat_of(a)->panel()->isVisible());
        QCOMPARE(RoomControl::instance().sendChat(kRoom, "r", "while open"), Result(kOk));
        QTRY_COMPARE(rows(chat_of(a)->panel()).value(2), QString("message:while open"));
        QCOMPARE(chat_of(a)->unreadCount(), 0);
        QVERIFY(chat_of(a)->bubble()->isHidden());
        QVERIFY(!badge_shown(a->roomWindow()->getFrameToolbar()->chatsButton()));
    }

    // The bubble's title and text; clicking its text opens the panel.
    void bubbleTexts_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("isPublic");
        QTest::addColumn<int>("shown");  // characters of the text shown before "..."; -1 whole
        QTest::newRow("38, public") << 38 << true << -1;
        QTest::newRow("39, public") << 39 << true << -1;
        QTest::newRow("40, private") << 40 << false << 38;
    }
    void bubbleTexts()
    {
        QFETCH(int, length);
        QFETCH(bool, isPublic);
        QFETCH(int, shown);
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("r", "Remote")), Result(kOk));
        const QString text = QString::fromUtf8("字").repeated(length);
        QCOMPARE(RoomControl::instance().sendChat(kRoom, "r", text.toStdString(), isPublic ? "" : "a"), Result(kOk));
        CChatBubble* bubble = chat_of(a)->bubble();
        QTRY_VERIFY(!bubble->isHidden());
        QCOMPARE(bubble->title(), QString::fromUtf8(isPublic ? "Remote对所有人说：" : "Remote对我说：(私聊)"));
        QCOMPARE(bubble->messageText(), shown < 0 ? text : text.left(shown) + "...");
        auto* title = bubble->findChild<QLabel*>("chat_bubble_tip");
        QVERIFY(title->font().bold());
        QVERIFY(QFontMetrics(title->font()).height() <= title->height());  // the title is not cut off

        QTest::mouseClick(bubble->findChild<QLabel*>("label_bubble_msg"), Qt::LeftButton);
        QVERIFY(bubble->isHidden());
        QVERIFY(chat_of(a)->panel()->isVisible());
        QCOMPARE(chat_of(a)->unreadCount(), 0);
        QCOMPARE(frame_badge(a), QString("0"));
        QVERIFY(!badge_shown(a->roomWindow()->getFrameToolbar()->chatsButton()));
    }

    // Time, header and message rows for a sequence of messages.
    void rowSequence_data()
    {
        QTest::addColumn<QStringList>("messages");  // "sender id|seconds|pub or priv"
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("same sender within a minute")
            << QStringList{"r|0|pub", "r|30|pub"}
            << QStringList{"time", "header:R对所有人说:", "message:m0", "message:m1"};
        QTest::newRow("more than a minute later")
            << QStringList{"r|0|pub", "r|61|pub"}
            << QStringList{"time", "header:R对所有人说:", "message:m0", "time", "message:m1"};
        QTest::newRow("two senders")
            << QStringList{"r|0|pub", "s|1|pub"}
            << QStringList{"time", "header:R对所有人说:", "message:m0", "header:S对所有人说:", "message:m1"};
        QTest::newRow("public then private")
            << QStringList{"r|0|pub", "r|1|priv"}
            << QStringList{"time", "header:R对所有人说:", "message:m0", "header:R对我说:(私聊)", "message:m1"};
    }
    void rowSequence()
    {
        QFETCH(QStringList, messages);
        QFETCH(QStringList, expected);
        CChatPageUI panel;
        panel.setSelfInfo("Me", "me");
        const uint32 start = uint32(QDateTime::currentSecsSinceEpoch());
        for (int i = 0; i < messages.size(); ++i) {
            const QStringList m = messages[i].split('|');
            panel.addReceivedMessage("m" + QString::number(i), m[0].toUpper(), m[0], start + m[1].toUInt(),
                                     m[2] == "pub");
        }
        QCOMPARE(rows(&panel), expected);
    }

    // Own messages: sent to the engine as typed (trimmed); blanks send nothing.
    void sendingFromThePanel()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        CChatPageUI* panel = chat_of(a)->panel();
        type_and_enter(panel, "   \n  ");
        QCOMPARE(count_calls(kRoom, "IMChat::sendPublicMessage"), 0);
        QVERIFY(panel->inputBox()->toPlainText().isEmpty());
        QCOMPARE(row_count(panel), 0);

        type_and_enter(panel, "  hi  ");
        QCOMPARE(count_calls(kRoom, "IMChat::sendPublicMessage"), 1);
        QCOMPARE(roomtest::call_args(kRoom, "IMChat::sendPublicMessage"), std::vector<std::string>{"hi"});
        QVERIFY(panel->inputBox()->toPlainText().isEmpty());
        QCOMPARE(rows(panel), QStringList({"time", "header:我对所有人说:", "message:hi"}));
        type_and_enter(panel, "again");
        QCOMPARE(rows(panel).mid(3), QStringList({"message:again"}));
    }

    // A message the engine refuses stands in the panel as not sent.
    void refusedMessageIsMarked()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        CChatPageUI* panel = chat_of(a)->panel();
        RoomControl::instance().scriptResult("IMChat::sendPublicMessage", orvsim::ResultScript{kErrWrongState, 0, 5});
        type_and_enter(panel, "lost");
        type_and_enter(panel, "kept");
        QCOMPARE(rows(panel).mid(2), QStringList({"message:lost (not sent)", "message:kept"}));
    }

    // A 100 000-character input is refused with a tip and stays in the box; the panel
    // goes on working.
    void overLongMessageIsRefused()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        CChatPageUI* panel = chat_of(a)->panel();
        const QString longText(100000, QChar('x'));
        QElapsedTimer clock;
        clock.start();
        type_and_enter(panel, longText);
        QCOMPARE(count_calls(kRoom, "IMChat::sendPublicMessage"), 0);
        QCOMPARE(row_count(panel), 0);
        QVERIFY(!panel->noticeTip()->isHidden());
        QVERIFY(panel->noticeTip()->text().contains(QString::number(CChatPageUI::kMaxMessageLength)));
        QCOMPARE(panel->inputBox()->toPlainText(), longText);

        const QString longest(CChatPageUI::kMaxMessageLength, QChar('y'));
        type_and_enter(panel, longest);
        QCOMPARE(count_calls(kRoom, "IMChat::sendPublicMessage"), 1);
        QCOMPARE(rows(panel).value(2), "message:" + longest);
    }

    // A peer's text longer than the panel sends is shown cut.
    void overLongReceivedTextIsCut()
    {
        CChatPageUI panel;
        const QString longText(100000, QChar('z'));
        panel.addReceivedMessage(longText, "R", "r", uint32(QDateTime::currentSecsSinceEpoch()), true);
        const QString shown = rows(&panel).value(2);
        QCOMPARE(shown, "message:" + longText.left(CChatPageUI::kMaxMessageLength) + QString::fromUtf8("…"));
    }

    // The chosen receiver leaves: the tip names them, the input is disabled; they
    // come back: chosen again and the input works.
    void receiverLeavesAndComesBack()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("r", "Remote")), Result(kOk));
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("s", "Other")), Result(kOk));
        CChatPageUI* panel = chat_of(a)->panel();
        QTRY_VERIFY(panel->receiverBox()->findData("s", Qt::UserRole) >= 0);
        QTRY_VERIFY(panel->receiverBox()->findData("r", Qt::UserRole) >= 0);
        panel->show();
        choose_receiver(panel, "r");

        // Somebody else leaving just takes their entry away.
        QCOMPARE(RoomControl::instance().removeRemoteUser(kRoom, "s"), Result(kOk));
        QTRY_COMPARE(panel->receiverBox()->findData("s", Qt::UserRole), -1);
        QVERIFY(panel->leaveTip()->isHidden());

        QCOMPARE(RoomControl::instance().removeRemoteUser(kRoom, "r"), Result(kOk));
        QTRY_VERIFY(!panel->leaveTip()->isHidden());
        QCOMPARE(panel->leaveTip()->text(), QString::fromUtf8("Remote不在此教室中"));
        QVERIFY(!panel->inputBox()->isEnabled());
        QCOMPARE(panel->receiverBox()->currentIndex(), 0);

        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("r", "Remote")), Result(kOk));
        QTRY_VERIFY(panel->leaveTip()->isHidden());
        QCOMPARE(panel->receiverBox()->currentData(Qt::UserRole).toString(), QString("r"));
        QVERIFY(panel->inputBox()->isEnabled());
        QVERIFY(!panel->privateMarker()->isHidden());

        // Leaving again, and the tip's close button gives the input back.
        QCOMPARE(RoomControl::instance().removeRemoteUser(kRoom, "r"), Result(kOk));
        QTRY_VERIFY(!panel->leaveTip()->isHidden());
        panel->findChild<QPushButton*>("btn_close_leavetip_label")->click();
        QVERIFY(panel->leaveTip()->isHidden());
        QVERIFY(panel->inputBox()->isEnabled());
    }

    // The chosen receiver leaves while somebody follows them in the box: the box goes
    // back to everybody rather than to that next participant, and once the tip is
    // closed the message is public, never private to the one who happened to follow.
    void aLeavingReceiverLeavesNobodyElseChosen()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false, "Ann"));
        QVERIFY(a);
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("r", "Remote")), Result(kOk));
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("s", "Other")), Result(kOk));
        CChatPageUI* panel = chat_of(a)->panel();
        QTRY_VERIFY(panel->receiverBox()->findData("s", Qt::UserRole) >= 0);
        panel->show();
        choose_receiver(panel, "r");

        QCOMPARE(RoomControl::instance().removeRemoteUser(kRoom, "r"), Result(kOk));
        QTRY_VERIFY(!panel->leaveTip()->isHidden());
        QCOMPARE(panel->receiverBox()->currentIndex(), 0);
        QVERIFY(panel->privateMarker()->isHidden());
        QVERIFY(!panel->inputBox()->isEnabled());
        panel->findChild<QPushButton*>("btn_close_leavetip_label")->click();
        QVERIFY(panel->inputBox()->isEnabled());
        QCOMPARE(panel->receiverBox()->currentIndex(), 0);
        type_and_enter(panel, "still here?");
        QCOMPARE(rows(panel).mid(1), QStringList({"header:我对所有人说:", "message:still here?"}));
        QCOMPARE(count_calls(kRoom, "IMChat::sendPrivateMessage"), 0);
        QTRY_COMPARE(count_calls(kRoom, "IMChat::sendPublicMessage"), 1);
    }

    // A private message to somebody who has just left is refused by the engine.
    void privateMessageToALeaverFails()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("r", "Remote")), Result(kOk));
        QCOMPARE(chat_of(a)->module()->sendPrivateMessage("hi", "r"), Result(kOk));
        QCOMPARE(RoomControl::instance().removeRemoteUser(kRoom, "r"), Result(kOk));
        QCOMPARE(chat_of(a)->module()->sendPrivateMessage("hi", "r"), Result(kErrNoUser));
    }

    // A renamed participant keeps the place of their entry.
    void renamedReceiverKeepsItsPlace()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("r", "Remote")), Result(kOk));
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("s", "Other")), Result(kOk));
        QComboBox* box = chat_of(a)->panel()->receiverBox();
        QTRY_VERIFY(box->findData("s", Qt::UserRole) >= 0);
        const int place = box->findData("r", Qt::UserRole);
        QCOMPARE(RoomControl::instance().renameUser(kRoom, "r", "Renamed"), Result(kOk));
        QTRY_COMPARE(box->itemText(place), QString("Renamed"));
        QCOMPARE(box->findData("r", Qt::UserRole), place);
    }

    // Names and texts are shown as they are, never as markup.
    void markupShowsLiterally()
    {
        CWndManger* a = keep(joined_frame(kRoom, "a", false, false));
        QVERIFY(a);
        QCOMPARE(RoomControl::instance().addRemoteUser(kRoom, remote("r", "<b>x</b>")), Result(kOk));
        QCOMPARE(RoomControl::instance().sendChat(kRoom, "r", "<i>y</i> &amp;"), Result(kOk));
        CChatPageUI* panel = chat_of(a)->panel();
        QTRY_COMPARE(row_count(panel), 3);
        panel->show();
        QTRY_VERIFY(row_widget(panel, 1) && row_widget(panel, 2));
        ChatMsgItem* header = row_widget(panel, 1);
        ChatMsgItem* message = row_widget(panel, 2);
        QCOMPARE(header->headerText(), QString::fromUtf8("<b>x</b>对所有人说:"));
        QVERIFY(header->headerLabel()->text().contains("&lt;b&gt;x&lt;/b&gt;"));
        QCOMPARE(message->bubble()->toPlainText(), QString("<i>y</i> &amp;"));
        CChatBubble* bubble = chat_of(a)->bubble();
        QCOMPARE(bubble->title(), QString::fromUtf8("<b>x</b>对所有人说："));
        QCOMPARE(bubble->findChild<QLabel*>("chat_bubble_tip")->textFormat(), Qt::PlainText);
        QCOMPARE(bubble->findChild<QLabel*>("label_bubble_msg")->textFormat(), Qt::PlainText);

        choose_receiver(panel, "r");
        QCOMPARE(RoomControl::instance().removeRemoteUser(kRoom, "r"), Result(kOk));
        QTRY_VERIFY(!panel->leaveTip()->isHidden());
        QCOMPARE(panel->leaveTip()->text(), QString::fromUtf8("<b>x</b>不在此教室中"));
        QCOMPARE(panel->leaveTip()->textFormat(), Qt::PlainText);
    }

    // Message bubbles: one line while the text and its margin stay under two thirds
    // of the panel, then wrapped; an own bubble ends 10 px inside the row.
    void bubbleSizes()
    {
        CChatPageUI panel;
        const QFontMetrics fm(ChatMsgItem::messageFont());
        const int lines = fm.lineSpacing() + 3;
        auto expected = [&](const QString& text) {
            const int tw = fm.horizontalAdvance(text);
            return tw + 10 < 280 ? QSize(tw + 10, 33) : QSize(280, lines * (tw / 280 + 1) + 15);
        };
        ChatMsgItem shortRow(&panel, "ab", ChatMsgItem::OwnMessage);
        QCOMPARE(shortRow.bubbleSize(), QSize(fm.horizontalAdvance("ab") + 10, 33));
        shortRow.setGeometry(0, 0, 420, 43);
        shortRow.layoutRow();
        QCOMPARE(shortRow.bubble()->geometry().right() + 1, 420 - 10);

        // Texts around the edge: the widest one-line text and the next longer ones.
        QString text;
        while (fm.horizontalAdvance(text + "i") + 10 < 280)
            text += "i";
        QCOMPARE(ChatMsgItem(&panel, text, ChatMsgItem::OtherMessage).bubbleSize().height(), 33);
        for (const QString& longer : {text + "i", text + "ii", text + text + text}) {
            const QSize size = ChatMsgItem(&panel, longer, ChatMsgItem::OtherMessage).bubbleSize();
            QCOMPARE(size, expected(longer));
            QCOMPARE(size.width(), 280);
        }
        ChatMsgItem broken(&panel, " one\ntwo  three ", ChatMsgItem::OtherMessage);
        QCOMPARE(broken.text(), QString("one two three"));
    }

    // A long conversation: only the rows in and near sight carry widgets, and
    // scrolling gives them to the rows that come into sight.
    void longConversationPlacesFewRowWidgets()
    {
        CChatPageUI panel;
        panel.show();
        const uint32 now = uint32(QDateTime::currentSecsSinceEpoch());
        for (int i = 0; i < 300; ++i)
            panel.addReceivedMessage("message " + QString::number(i), "R", "r", now, true);
        QTRY_COMPARE(row_count(&panel), 302);  // a time row, a header and the messages
        const int count = row_count(&panel);
        auto placed = [&panel, count] {
            int n = 0;
            for (int i = 0; i < count; ++i)
                n += any_widget(&panel, i) != nullptr;
            return n;
        };
        QTRY_VERIFY(row_widget(&panel, count - 1));
        QCOMPARE(row_widget(&panel, count - 1)->text(), QString("message 299"));
        QVERIFY2(placed() < 40, qPrintable(QString::number(placed())));
        QVERIFY(!any_widget(&panel, 0));

        panel.messageList()->scrollToTop();
        QTRY_VERIFY(any_widget(&panel, 0));
        QTRY_VERIFY(!row_widget(&panel, count - 1));
        QCOMPARE(row_widget(&panel, 2)->text(), QString("message 0"));
        QVERIFY(placed() < 40);
    }

    // The input box's menu in Chinese.
    void inputMenuTexts()
    {
        QCOMPARE(CTextEdit::translatedMenuText("&Undo\tCtrl+Z"), QString::fromUtf8("&撤销\tCtrl+Z"));
        QCOMPARE(CTextEdit::translatedMenuText("Cu&t\tCtrl+X"), QString::fromUtf8("剪切\tCtrl+X"));
        QCOMPARE(CTextEdit::translatedMenuText("Select All"), QString::fromUtf8("全选"));
    }

private:
    CWndManger* keep(CWndManger* frame) { return m_fixture.keep(frame); }

    roomtest::RoomFixture m_fixture;
};

ORV_TEST_MAIN(TestChatsPage)
#include "tst_chatspage.moc"
