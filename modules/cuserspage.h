// Participant module page: the room's participants, the two participant lists,
// the raised-hand protocol and the host's put-down commands.
#pragma once

#include "modules/cdetailmod.h"
#include "orv/imusermanager.h"
#include "shell/enginetypes.h"

#include <QByteArray>
#include <QString>
#include <mutex>
#include <string>
#include <vector>

class CUserPageUi;

// The own user data of a participant: the hand raised or down.
extern const char* const kHandUpUserData;    // {"handup":true}
extern const char* const kHandDownUserData;  // {}

enum class HandState { Raised, Lowered, Unknown };
// For a JSON object: Lowered when "handup" is absent, null, false, 0 or an empty text,
// Raised for any other value (peers may send 1 or a word instead of true). Unknown for
// a text that is no JSON object (such a text changes nothing).
HandState hand_state_of(const std::string& userData);

// The put-down commands as JSON text (UTF-8), before Base64: cmd 100 lowers the hand
// of userId, cmd 101 every hand.
QByteArray put_down_one_command(const QString& fromUserId, const QString& userId);
QByteArray put_down_all_command(const QString& fromUserId);

class CUsersPage : public CDetailMod<kovi::orv::IMUserManager, kovi::orv::IMUserManager::IListener> {
    Q_OBJECT
public:
    CUsersPage(QWidget* parent, kovi::orv::IMUserManager* module);
    ~CUsersPage() override;

    // The list docked in the frame and the one shown as a window of its own, with the
    // joins and leaves that came in this turn of the event loop applied.
    CUserPageUi* dockedList();
    CUserPageUi* separateList();
    CUserPageUi* windowList() { return separateList(); }

    // The other participants in the room (the engine counts the local one too).
    int getUserCount();
    void getUserList(std::vector<kovi::orv::User>& out);
    QString getSelfUserId();
    bool isSelf(const QString& userId);
    QString getUserName(const QString& userId);
    QString getDisplayName(const QString& userId);
    // Rows counted by the titles: the own row and every joiner, less the leavers.
    int rowCount() const { return m_count; }

    void setMasterUid(const QString& hostId);
    void addSelf(bool isHost);
    void updateMaster(const QString& hostId);
    void clearLists();
    void showUserPage(bool show);
    void setCombineActionVisible(bool visible);
    void updateLocalVideoStatus(bool show);
    void updateForbiddenState(bool forbidden);
    // ison: microphones are allowed (mute-all is off).
    void updateAllMicphone(bool ison);
    void updateSelfMicphone(bool on);
    void updateSelfCamera(bool on);
    void updateMicphone(const std::string& userId, bool on);
    void updataCamera(const std::string& userId, bool on);
    void updateAudioLevels(const kovi::orv::AudioInfo& info);
    void updateUserAudioLevel(const QString& userId, int level);
    void renameSelf();
    void renameUser(const QString& userId);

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

    void slot_combinetownd(bool docked);
    void slot_muteAllClicked();
    void slot_forbiddenCamsClicked();
    void slot_self_handup();
    void slot_self_putdown();
    void slot_close_userpage();
    void slot_rename(QString& userId);
    void slot_putdownOhterUser(QString& userId);
    void slot_putdownAllUsers();

signals:
    void sig_onUserJoinNotify(const kovi::orv::User& user);
    void sig_onUserLeaveNotify(const kovi::orv::User& user);
    void sig_onUserUpdateNotify(const kovi::orv::User& user);
    void sig_onUserStatusNotify(kovi::orv::UserStatus status, const kovi::UserId& userId);
    void sig_onUserDataNotify(const kovi::String& data, const kovi::UserId& fromId);

private slots:
    // Joins and leaves are gathered and applied once per turn of the event loop.
    void flushPending();

private:
    void createLists();
    void scheduleFlush();
    CUserPageUi* createList(bool titleBar);
    void updateTitles();
    void setOwnHand(bool raised);
    void applyRename(kovi::orv::User user, const QString& name);

    CUserPageUi* m_docked = nullptr;
    CUserPageUi* m_separate = nullptr;
    int m_count = 0;
    // A change of the lists that waits behind a burst of joins and leaves, in order.
    struct PendingChange {
        enum Kind { Join, Leave, Microphone, Camera, Hand, Name } kind;
        kovi::orv::User user;
        QString userId;
        bool on = false;
    };
    // Joins and leaves as the engine reports them, until the GUI thread takes them:
    // one signal tells of a whole run of them. Only the slots of those signals take
    // them, so that they keep their place among the other events of the engine.
    bool queueFromEngine(PendingChange c);
    void takeFromEngine();
    std::mutex m_engineMutex;
    std::vector<PendingChange> m_fromEngine;
    // Applies the change now, or after the changes still waiting.
    void change(PendingChange c);
    void apply(const PendingChange& c);
    std::vector<PendingChange> m_pending;
    bool m_flushQueued = false;
    bool m_sliceNext = false;
    bool m_flushing = false;
};
