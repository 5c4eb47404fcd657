/*
 * Passes chat messages between the engine, the chat panel and the unread notices. The engine
 * callbacks only emit signals; the connected slots check that the room works and call receive(),
 * which feeds the panel and, while the panel is not visible, also counts and announces the
 * message. Sending runs the other way: the panel's signal reaches slot_sendMessage, which reports
 * a refusal back to the panel. showChatPage(true) and a click on the bubble both set the shared
 * m_unread back to zero.
 */
#include "modules/cchatspage.h"

#include "modules/cchatbubble.h"
#include "modules/cchatpageui.h"
#include "room/frametoolbar.h"
#include "room/screentoolbar.h"
#include "shell/apputils.h"
#include "shell/cnumtoolbutton.h"
#include "shell/enginetext.h"

#include <QDebug>

using namespace kovi::orv;

CChatsPage::CChatsPage(QWidget* parent, IMChat* module) : CDetailMod(parent, module)
{
    // A signal emitted on another thread is queued with a copy of its message, which Qt can only
    // make for a registered type, so this precedes the connections.
    register_module_meta_types();
    m_unread = 0;
    // Without a parent the panel is a window of its own, and no Qt parent deletes it: the
    // destructor must.
    m_panel = new CChatPageUI(nullptr);
    connect(m_panel, SIGNAL(sig_sendMssage(const QString&, const QString&)), this,
            SLOT(slot_sendMessage(const QString&, const QString&)));
    m_bubble = new CChatBubble(parent);
    connect(m_bubble, SIGNAL(sig_clcik_bubbleMsg()), this, SLOT(slot_clickBubbleMsg()));
    hide();
    connect(this, SIGNAL(sig_onPrivateMessage(const kovi::orv::Message&)), this,
            SLOT(slot_onPrivateMessage(const kovi::orv::Message&)));
    connect(this, SIGNAL(sig_onPublicMessage(const kovi::orv::Message&)), this,
            SLOT(slot_onPublicMessage(const kovi::orv::Message&)));
}

CChatsPage::~CChatsPage()
{
    delete m_panel;
}

QString CChatsPage::badgeText(int count)
{
    return count > 99 ? QStringLiteral("99+") : QString::number(count);
}

void CChatsPage::setSelfInfo(const QString& name, const QString& userId)
{
    if (m_panel)
        m_panel->setSelfInfo(name, userId);
}

QString CChatsPage::selfName() const
{
    return m_panel ? m_panel->selfName() : QString();
}

QString CChatsPage::selfId() const
{
    return m_panel ? m_panel->selfId() : QString();
}

void CChatsPage::setBadges(const QString& text)
{
    if (!_room_wnd)
        return;
    if (FrameToolbar* bar = _room_wnd->getFrameToolbar())
        bar->chatsButton()->setTipNum(text);
    if (ScreenToolbar* bar = _room_wnd->getScreenToolbar())
        bar->othersButton()->setTipNum(text);
}

void CChatsPage::hideBadges()
{
    if (!_room_wnd)
        return;
    if (FrameToolbar* bar = _room_wnd->getFrameToolbar())
        bar->chatsButton()->showTip(false);
    if (ScreenToolbar* bar = _room_wnd->getScreenToolbar())
        bar->othersButton()->showTip(false);
}

void CChatsPage::showChatPage(bool show)
{
    if (!m_panel)
        return;
    if (!show) {
        m_panel->hide();
        return;
    }
    // Centred before it is shown, so the panel does not jump; without a frame window it keeps its
    // position.
    if (QWidget* frame = _room_wnd ? _room_wnd->frameWindow() : nullptr) {
        int x = 0, y = 0;
        center_over(frame, m_panel, &x, &y);
        m_panel->move(x, y);
    }
    m_panel->show();
    m_panel->activateWindow();
    m_bubble->hide();
    // Hiding the panel leaves the count alone; only showing it marks the messages as read.
    m_unread = 0;
    hideBadges();
}

void CChatsPage::slot_clickBubbleMsg()
{
    // Unlike showChatPage(true), this neither centres nor activates the panel.
    if (m_panel)
        m_panel->show();
    m_bubble->hide();
    m_unread = 0;
    setBadges(QStringLiteral("0"));
    hideBadges();
}

void CChatsPage::onUserJoined(const User& user)
{
    if (m_panel)
        m_panel->addReceiver(user);
}

void CChatsPage::onUserLeft(const std::string& userId)
{
    if (m_panel)
        m_panel->removeReceiver(userId);
}

void CChatsPage::onUserUpdated(const User& user)
{
    if (m_panel)
        m_panel->updateReceiver(user);
}

// ---- sending ----

void CChatsPage::slot_sendMessage(const QString& text, const QString& toUserId)
{
    if (!_module)
        return;
    // An empty user id means everybody. Panel and page live on the GUI thread, so this runs inside
    // the panel's emit and a refusal still concerns the message sent last.
    const Result r = toUserId.isEmpty() ? _module->sendPublicMessage(toEngine(text))
                                        : _module->sendPrivateMessage(toEngine(text), toEngine(toUserId));
    if (r != 0) {
        // The panel showed the message as it was sent; it must not stand as sent.
        qDebug() << "chat message refused, result:" << r;
        if (m_panel)
            m_panel->markLastSentFailed();
    }
}

// ---- receiving ----

void CChatsPage::onPublicMessage(const Message& message)
{
    // Touches no widget: the call may come on an engine thread, and the automatic connection then
    // moves the work to the page's thread.
    emit sig_onPublicMessage(message);
}

void CChatsPage::onPrivateMessage(const Message& message)
{
    emit sig_onPrivateMessage(message);
}

void CChatsPage::slot_onPublicMessage(const Message& message)
{
    // Checked on delivery, because the room may have stopped working while the message was queued.
    // It also guarantees the non-null _room_wnd that receive() uses unchecked.
    if (!checkWorking("CChatsPage::slot_onPublicMessage"))
        return;
    receive(message, true);
}

void CChatsPage::slot_onPrivateMessage(const Message& message)
{
    if (!checkWorking("CChatsPage::slot_onPrivateMessage"))
        return;
    receive(message, false);
}

void CChatsPage::receive(const Message& message, bool isPublic)
{
    const QString sender = fromEngine(message.senderName);
    const QString text = fromEngine(message.text);
    // Qt counts a covered or minimised window as visible too, so such a panel gets no bubble and
    // no badge.
    if (m_panel && m_panel->isVisible()) {
        m_unread = 0;
    } else {
        ++m_unread;
        m_bubble->show();
        m_bubble->raise();
        setBadges(badgeText(m_unread));
        FrameToolbar* frameBar = _room_wnd->getFrameToolbar();
        ScreenToolbar* screenBar = _room_wnd->getScreenToolbar();
        if (screenBar && screenBar->isVisible())
            screenBar->moveAnimation(true);
        m_bubble->updatePosition(frameBar && frameBar->isVisible() ? 70 : 0);
        m_bubble->showMessage(sender, QString::fromUtf8(isPublic ? "所有人" : "我"), text, isPublic);
    }
    // Done for a hidden panel as well, so the conversation is complete when it opens.
    if (m_panel)
        m_panel->addReceivedMessage(text, sender, fromEngine(message.senderId), message.time, isPublic);
}
