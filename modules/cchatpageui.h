// The chat window of a meeting: the message list, the receiver box (everybody or
// one participant) and the input box in which Enter sends. It never talks to the
// engine: outgoing messages leave by sig_sendMssage, incoming ones come from the
// chat page, which owns the panel.
#pragma once

#include "orv/orvtypes.h"

#include <QDateTime>
#include <QString>
#include <QWidget>
#include <string>

class CTextEdit;
class ChatMsgItem;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;

class CChatPageUI : public QWidget {
    Q_OBJECT
public:
    // The longest message the panel sends, in characters; a longer input is refused
    // with a tip, a longer received text is shown cut.
    static constexpr int kMaxMessageLength = 2000;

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

    QListWidget* messageList() const { return m_list; }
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
    void addHeaderRow(const QString& name, const QString& peerId, bool sent, const QDateTime& time, bool isPublic);
    void addMessageRow(const QString& text, int kind);
    // Enter in the input box; false when the input was refused and stays.
    bool sendInput();
    void showNotice(const QString& text);
    int receiverIndex(const QString& userId) const;

    QVBoxLayout* m_mainLayout = nullptr;
    ChatMsgItem* m_lastRow = nullptr;
    QListWidget* m_list = nullptr;
    CTextEdit* m_input = nullptr;
    QListWidgetItem* m_lastItem = nullptr;
    QComboBox* m_receivers = nullptr;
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
    ChatMsgItem* m_lastOwnRow = nullptr;
    bool m_keepInput = false;
};
