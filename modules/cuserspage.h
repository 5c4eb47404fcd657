// Participant module page: the room's participants and the two participant lists.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/imusermanager.h"
#include "shell/enginetypes.h"

#include <QString>
#include <string>

class CUserPageUi;

class CUsersPage : public CDetailMod<kovi::orv::IMUserManager, kovi::orv::IMUserManager::IListener> {
    Q_OBJECT
public:
    CUsersPage(QWidget* parent, kovi::orv::IMUserManager* module);
    ~CUsersPage() override;

    // The list docked in the frame and the one shown as a window of its own.
    CUserPageUi* dockedList();
    CUserPageUi* windowList();

    int getUserCount();
    QString getSelfUserId();
    QString getUserName(const QString& userId);
    QString getDisplayName(const QString& userId);
    bool isSelf(const QString& userId);

    void addSelf(bool isHost);
    void clearLists();
    int rowCount() const { return m_rows; }
    void updateSelfCamera(bool) {}
    void updateSelfMicphone(bool) {}
    void updateMicphone(const std::string&, bool) {}
    void updataCamera(const std::string&, bool) {}
    void updateLocalVideoStatus(bool) {}
    void setMasterUid(const QString& hostId);
    void updateMaster(const QString& hostId);
    void updateAllMicphone(bool) {}
    void updateForbiddenState(bool) {}
    void showUserPage(bool show);
    void setCombineActionVisible(bool) {}

    // Listener part (engine thread): each only emits the same-named signal.
    void onUserJoinNotify(const kovi::orv::User& user) override;
    void onUserLeaveNotify(const kovi::orv::User& user) override;
    void onUserUpdateNotify(const kovi::orv::User& user) override;
    void onUserStatusNotify(kovi::orv::UserStatus status, const kovi::UserId& userId) override;
    void onUserDataNotify(const kovi::String& data, const kovi::UserId& fromId) override;

public slots:
    void slot_onUserJoinNotify(const kovi::orv::User& user);
    void slot_onUserLeaveNotify(const kovi::orv::User& user);
    void slot_onUserUpdateNotify(const kovi::orv::User& user);
    void slot_onUserStatusNotify(kovi::orv::UserStatus status, const kovi::UserId& userId);
    void slot_onUserDataNotify(const kovi::String& data, const kovi::UserId& fromId);

signals:
    void sig_onUserJoinNotify(const kovi::orv::User& user);
    void sig_onUserLeaveNotify(const kovi::orv::User& user);
    void sig_onUserUpdateNotify(const kovi::orv::User& user);
    void sig_onUserStatusNotify(kovi::orv::UserStatus status, const kovi::UserId& userId);
    void sig_onUserDataNotify(const kovi::String& data, const kovi::UserId& fromId);

private:
    void createLists();

    CUserPageUi* m_docked = nullptr;
    CUserPageUi* m_window = nullptr;
    QString m_hostId;
    int m_rows = 0;
};
