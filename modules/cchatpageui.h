// The chat window of a meeting: the message list, the receiver box (everybody or
// one participant) and the input box in which Enter sends. It never talks to the
// engine: outgoing messages leave by sig_sendMssage, incoming ones come from the
// chat page, which owns the panel. The list's model holds what each row shows;
// only the rows in and near the visible part of the list carry their row widgets,
// so a long conversation costs neither memory nor time per message.
#pragma once

#include "modules/chatrowmodel.h"
#include "orv/orvtypes.h"

#include <QDateTime>
#include <QHash>
#include <QPersistentModelIndex>
#include <QSet>
#include <QString>
#include <QVector>
#include <QWidget>
#include <string>

class CTextEdit;
class ChatMsgItem;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListView;
class QPushButton;
class QStandardItem;
class QVBoxLayout;

class CChatPageUI : public QWidget {
    Q_OBJECT
public:
    // The longest message the panel sends, in characters; a longer input is refused
    // with a tip, a longer received text is shown cut.
    static constexpr int kMaxMessageLength = 2000;
    // While the panel is shown, received messages are added together at most this
    // often: the list lays all its rows out again for every addition.
    static constexpr int kBatchMs = 50;


    explicit CChatPageUI(QWidget* parent = nullptr);

    void setSelfInfo(const QString& name, const QString& id);
    QString selfName() const { return m_selfName; }
    QString selfId() const { return m_selfId; }

    void addReceivedMessage(const QString& text, const QString& senderName, const QString& senderId,
                            kovi::orv::uint32 time, bool isPublic);
    void addReceiver(const kovi::orv::User& user);
    void removeReceiver(const std::string& userId);
    void updateReceiver(const kovi::orv::User& user);

    // The message just sent was refused by the engine: its row says so.
    void markLastSentFailed();

    QListView* messageList() const { return m_list; }
    ChatRowModel* rows() const { return m_rows; }
    CTextEdit* inputBox() const { return m_input; }
    QComboBox* receiverBox() const { return m_receivers; }
    QLabel* privateMarker() const { return m_privateMark; }
    QLabel* leaveTip() const { return m_leaveTip; }
    QLabel* noticeTip() const { return m_notice; }

signals:
    void sig_sendMssage(const QString& strMsg, const QString& uid);

public slots:
    void slot_combox_select(int index);
    void slot_closeTipLabel();

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    // Rows are gathered and handed to the model together (every addition costs a
    // layout of the whole list).
    void appendRow(const ChatRowModel::Row& row);
    void commitRows();
    QWidget* createRowWidget(int row);
    // Gives the rows in and near the visible part of the list their widgets and
    // takes them from the others; soon after a change, once per turn of the loop.
    void schedulePlacement();
    void placeRowWidgets();
    void addHeaderRow(const QString& name, const QString& peerId, bool sent, const QDateTime& time, bool isPublic);
    void addMessageRow(const QString& text, int kind);
    void appendReceived(const QString& text, const QString& senderName, const QString& senderId,
                        kovi::orv::uint32 time, bool isPublic);
    // Adds the received messages that wait for the next batch.
    void flushReceived();
    // Enter in the input box; false when the input was refused and stays.
    bool sendInput();
    void showNotice(const QString& text);
    int receiverIndex(const QString& userId) const;

    QVBoxLayout* m_mainLayout = nullptr;
    QListView* m_list = nullptr;
    ChatRowModel* m_rows = nullptr;
    QVector<ChatRowModel::Row> m_gathered;
    CTextEdit* m_input = nullptr;
    int m_lastItem = -1;  // the row added last
    QComboBox* m_receivers = nullptr;
    QHash<QString, QStandardItem*> m_receiverItems;  // the box's row of each user id
    QLabel* m_caption = nullptr;
    QLabel* m_privateMark = nullptr;
    QHBoxLayout* m_receiverRow = nullptr;
    QLabel* m_leaveTip = nullptr;
    QPushButton* m_leaveTipClose = nullptr;
    QLabel* m_notice = nullptr;
    QString m_selfId;
    QString m_selfName;
    QString m_lastSender = QStringLiteral("id");
    QString m_lastReceiver = QStringLiteral("id");
    QDateTime m_lastTime;
    QString m_departed;
    bool m_lastSent = false;
    bool m_lastPublic = false;
    int m_lastOwnItem = -1;
    QSet<QPersistentModelIndex> m_placed;  // the rows that carry their widget
    struct Received {
        QString text;
        QString senderName;
        QString senderId;
        kovi::orv::uint32 time;
        bool isPublic;
    };
    QVector<Received> m_waiting;
    bool m_flushPending = false;
    bool m_placementPending = false;
    bool m_keepInput = false;
};
