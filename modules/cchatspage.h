// Chat module page: public and private messages of the room. It hands every message
// to the chat panel; while the panel is closed it counts the unread ones on the chat
// buttons of both tool bars and announces each in the bubble over the room window.
// It sends the panel's messages and keeps the panel's receivers in step with the
// participants.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/imchat.h"
#include "shell/enginetypes.h"

#include <QString>
#include <string>

class CChatBubble;
class CChatPageUI;

class CChatsPage : public CDetailMod<kovi::orv::IMChat, kovi::orv::IMChat::IListener> {
    Q_OBJECT
public:
    CChatsPage(QWidget* parent, kovi::orv::IMChat* module);
    ~CChatsPage() override;

    void setSelfInfo(const QString& name, const QString& userId);
    QString selfName() const;
    QString selfId() const;
    void showChatPage(bool show);

    void onUserJoined(const kovi::orv::User& user);
    void onUserLeft(const std::string& userId);
    void onUserUpdated(const kovi::orv::User& user);

    CChatPageUI* panel() const { return m_panel; }
    CChatBubble* bubble() const { return m_bubble; }
    int unreadCount() const { return m_unread; }
    // The badge text of a count: "99+" past 99.
    static QString badgeText(int count);

    void onPublicMessage(const kovi::orv::Message& message) override;
    void onPrivateMessage(const kovi::orv::Message& message) override;

public slots:
    void slot_onPublicMessage(const kovi::orv::Message& message);
    void slot_onPrivateMessage(const kovi::orv::Message& message);

protected slots:
    void slot_sendMessage(const QString& text, const QString& toUserId);
    void slot_clickBubbleMsg();

signals:
    void sig_onPublicMessage(const kovi::orv::Message& message);
    void sig_onPrivateMessage(const kovi::orv::Message& message);

private:
    void receive(const kovi::orv::Message& message, bool isPublic);
    void setBadges(const QString& text);
    void hideBadges();

    int m_unread = 0;
    CChatPageUI* m_panel = nullptr;
    CChatBubble* m_bubble = nullptr;
};
