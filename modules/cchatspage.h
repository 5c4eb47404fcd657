// Chat module page: public and private messages of the room.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/imchat.h"
#include "shell/enginetypes.h"

#include <QString>

class CChatsPage : public CDetailMod<kovi::orv::IMChat, kovi::orv::IMChat::IListener> {
    Q_OBJECT
public:
    CChatsPage(QWidget* parent, kovi::orv::IMChat* module);

    void setSelfInfo(const QString& name, const QString& userId);
    QString selfName() const { return m_selfName; }
    QString selfId() const { return m_selfId; }
    void showChatPage(bool show);

    void onPublicMessage(const kovi::orv::Message& message) override;
    void onPrivateMessage(const kovi::orv::Message& message) override;

public slots:
    void slot_onPublicMessage(const kovi::orv::Message& message);
    void slot_onPrivateMessage(const kovi::orv::Message& message);

signals:
    void sig_onPublicMessage(const kovi::orv::Message& message);
    void sig_onPrivateMessage(const kovi::orv::Message& message);

private:
    QString m_selfName;
    QString m_selfId;
};
