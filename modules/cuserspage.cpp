#include "modules/cuserspage.h"

#include "modules/cuserpageui.h"
#include "room/cwndmanger.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "video/cvideopage.h"

#include <QPointer>

using namespace kovi::orv;

CUsersPage::CUsersPage(QWidget* parent, IMUserManager* module) : CDetailMod(parent, module)
{
    hide();
    connect(this, SIGNAL(sig_onUserJoinNotify(const kovi::orv::User&)), this,
            SLOT(slot_onUserJoinNotify(const kovi::orv::User&)));
    connect(this, SIGNAL(sig_onUserLeaveNotify(const kovi::orv::User&)), this,
            SLOT(slot_onUserLeaveNotify(const kovi::orv::User&)));
    connect(this, SIGNAL(sig_onUserUpdateNotify(const kovi::orv::User&)), this,
            SLOT(slot_onUserUpdateNotify(const kovi::orv::User&)));
    connect(this, SIGNAL(sig_onUserStatusNotify(kovi::orv::UserStatus, const kovi::UserId&)), this,
            SLOT(slot_onUserStatusNotify(kovi::orv::UserStatus, const kovi::UserId&)));
    connect(this, SIGNAL(sig_onUserDataNotify(const kovi::String&, const kovi::UserId&)), this,
            SLOT(slot_onUserDataNotify(const kovi::String&, const kovi::UserId&)));
    createLists();
}

CUsersPage::~CUsersPage()
{
    // The docked list belongs to the frame's splitter once it is placed there.
    if (m_docked && !m_docked->parent())
        delete m_docked;
    delete m_window;
}

void CUsersPage::createLists()
{
    if (!m_docked)
        m_docked = new CUserPageUi(nullptr);
    if (!m_window) {
        m_window = new CUserPageUi(nullptr);
        m_window->setCombined(false);
    }
    m_docked->setCombined(true);
    // The docked list is handed to the frame's splitter; its pointer is dropped when it goes.
    connect(m_docked, &QObject::destroyed, this, [this](QObject* o) {
        if (o == m_docked)
            m_docked = nullptr;
    });
}

CUserPageUi* CUsersPage::dockedList()
{
    if (!m_docked)
        createLists();
    return m_docked;
}

CUserPageUi* CUsersPage::windowList()
{
    if (!m_docked)
        createLists();
    return m_window;
}

int CUsersPage::getUserCount()
{
    return _module ? int(_module->getUsersCount()) : 0;
}

QString CUsersPage::getSelfUserId()
{
    if (!_module || (_room_wnd && !_room_wnd->is_working()))
        return QString();
    return QString::fromStdString(_module->getSelfUserId());
}

QString CUsersPage::getUserName(const QString& userId)
{
    if (!_module)
        return QString();
    return QString::fromUtf8(_module->getUser(userId.toUtf8().toStdString()).userName.c_str());
}

QString CUsersPage::getDisplayName(const QString& userId)
{
    return getUserName(userId);
}

bool CUsersPage::isSelf(const QString& userId)
{
    return _module && _module->getSelfUserId() == userId.toUtf8().toStdString();
}

void CUsersPage::addSelf(bool isHost)
{
    ++m_rows;
    if (m_docked)
        m_docked->setSelfIsHost(isHost);
    if (m_window)
        m_window->setSelfIsHost(isHost);
}

void CUsersPage::clearLists()
{
    m_rows = 0;
}

void CUsersPage::setMasterUid(const QString& hostId)
{
    m_hostId = hostId;
    if (m_docked)
        m_docked->setMasterUid(hostId);
    if (m_window)
        m_window->setMasterUid(hostId);
}

void CUsersPage::updateMaster(const QString& hostId)
{
    setMasterUid(hostId);
    const bool selfHost = isSelf(hostId);
    if (m_docked)
        m_docked->setSelfIsHost(selfHost);
    if (m_window)
        m_window->setSelfIsHost(selfHost);
}

void CUsersPage::showUserPage(bool show)
{
    if (!_room_wnd)
        return;
    CWndManger* frame = _room_wnd->GetSelfMgr();
    if (!show) {
        if (m_window)
            m_window->hide();
        return;
    }
    if (_room_wnd->isCombineUserPage() && !_room_wnd->isShareScreenMode() && frame) {
        frame->slot_combinUserPage(true);
        return;
    }
    if (m_window) {
        int x = 0, y = 0;
        center_over(frame, m_window, &x, &y);
        m_window->move(x, y);
        m_window->show();
        m_window->raise();
    }
}

void CUsersPage::onUserJoinNotify(const User& user)
{
    emit sig_onUserJoinNotify(user);
}

void CUsersPage::onUserLeaveNotify(const User& user)
{
    emit sig_onUserLeaveNotify(user);
}

void CUsersPage::onUserUpdateNotify(const User& user)
{
    emit sig_onUserUpdateNotify(user);
}

void CUsersPage::onUserStatusNotify(UserStatus status, const kovi::UserId& userId)
{
    emit sig_onUserStatusNotify(status, userId);
}

void CUsersPage::onUserDataNotify(const kovi::String& data, const kovi::UserId& fromId)
{
    emit sig_onUserDataNotify(data, fromId);
}

void CUsersPage::slot_onUserJoinNotify(const User& user)
{
    if (!checkWorking("CUsersPage::slot_onUserJoinNotify"))
        return;
    ++m_rows;
    if (CVideoPage* video = _room_wnd->getVideoPage())
        video->addUserVideo(user.userId);
    if (getUserCount() > 1)
        _room_wnd->showLayoutSwitch(true);
}

void CUsersPage::slot_onUserLeaveNotify(const User& user)
{
    if (!checkWorking("CUsersPage::slot_onUserLeaveNotify"))
        return;
    if (m_rows > 0)
        --m_rows;
    if (CVideoPage* video = _room_wnd->getVideoPage())
        video->removeUserVideos(user.userId);
    _room_wnd->onUserLeave(user);
    if (getUserCount() <= 1)
        _room_wnd->showLayoutSwitch(false);
}

void CUsersPage::slot_onUserUpdateNotify(const User&)
{
    if (!checkWorking("CUsersPage::slot_onUserUpdateNotify"))
        return;
}

void CUsersPage::slot_onUserStatusNotify(UserStatus, const kovi::UserId&)
{
    if (!checkWorking("CUsersPage::slot_onUserStatusNotify"))
        return;
}

void CUsersPage::slot_onUserDataNotify(const kovi::String&, const kovi::UserId&)
{
    if (!checkWorking("CUsersPage::slot_onUserDataNotify"))
        return;
}
