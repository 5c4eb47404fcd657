#include "modules/cchatspage.h"

using namespace kovi::orv;

CChatsPage::CChatsPage(QWidget* parent, IMChat* module) : CDetailMod(parent, module)
{
    hide();
    connect(this, SIGNAL(sig_onPublicMessage(const kovi::orv::Message&)), this,
            SLOT(slot_onPublicMessage(const kovi::orv::Message&)));
    connect(this, SIGNAL(sig_onPrivateMessage(const kovi::orv::Message&)), this,
            SLOT(slot_onPrivateMessage(const kovi::orv::Message&)));
}

void CChatsPage::setSelfInfo(const QString& name, const QString& userId)
{
    if (userId.isEmpty())
        return;
    m_selfName = name;
    m_selfId = userId;
}

void CChatsPage::showChatPage(bool) {}

void CChatsPage::onPublicMessage(const Message& message)
{
    emit sig_onPublicMessage(message);
}

void CChatsPage::onPrivateMessage(const Message& message)
{
    emit sig_onPrivateMessage(message);
}

void CChatsPage::slot_onPublicMessage(const Message&)
{
    if (!checkWorking("CChatsPage::slot_onPublicMessage"))
        return;
}

void CChatsPage::slot_onPrivateMessage(const Message&)
{
    if (!checkWorking("CChatsPage::slot_onPrivateMessage"))
        return;
}
