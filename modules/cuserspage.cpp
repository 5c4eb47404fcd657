/*
 * Keeps a docked and a separate participant list in step with the room, and turns the lists'
 * button and menu signals into calls on the room and the engine module. Joins and leaves arrive on
 * the engine thread, wait in m_fromEngine under a mutex, move to m_pending on the GUI thread and
 * become rows in flushPending. Microphone, camera, hand and name changes go through change(),
 * which applies them at once or queues them behind waiting joins. The list accessors flush first,
 * so code inside a flush uses m_docked and m_separate directly, after createLists().
 */
#include "modules/cuserspage.h"

#include "modules/cuserpageui.h"
#include "orv/iroom.h"
#include "room/csetnamedlg.h"
#include "shell/apputils.h"
#include "shell/enginetext.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>

#include <json/json.h>

#include <memory>

using namespace kovi::orv;

namespace {
// How long one slice of a burst of joins and leaves may hold the GUI thread.
const int kFlushSliceMs = 8;
}  // namespace

// These are the user data of the own client for a raised and a lowered hand. hand_state_of reads
// the first as Raised and the second, which has no "handup" member, as Lowered, so the two
// functions must agree on the format.
const char* const kHandUpUserData = "{\"handup\":true}";
const char* const kHandDownUserData = "{}";

namespace {

// A JSON string literal of text, written by the JSON writer (quotes, backslashes and
// control characters escaped).
QByteArray json_string(const QString& text)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return QByteArray::fromStdString(Json::writeString(builder, Json::Value(toEngine(text))));
}

// The rename dialog for current, centred over the frame; true with the accepted name.
bool ask_new_name(QWidget* frame, const QString& current, QString* name)
{
    // The dialog has no parent to be centred on, so it is moved over the frame by hand. Without a
    // frame it opens where the window system puts it.
    auto dialog = std::make_unique<CSetNameDlg>(nullptr, current);
    if (frame) {
        int x = 0, y = 0;
        center_over(frame, dialog.get(), &x, &y);
        dialog->move(x, y);
    }
    // exec() runs its own event loop until the dialog closes. On a result other than 1, *name
    // stays untouched.
    if (dialog->exec() != 1)
        return false;
    *name = dialog->getName();
    return true;
}

}  // namespace

// Unparsable text and JSON that is not an object give Unknown, which the caller ignores. In an
// object a missing or null "handup" means Lowered, and other values count by truth: 0 and false
// lower the hand, while 2, [] and even the word "false" raise it.
HandState hand_state_of(const std::string& userData)
{
    Json::Value value;
    Json::Reader reader;
    // The object test has to come before value["handup"], because JsonCpp refuses a lookup by name
    // on an array or a plain value.
    if (!reader.parse(userData, value) || !value.isObject())
        return HandState::Unknown;
    const Json::Value& hand = value["handup"];
    bool raised = true;  // objects, arrays, other numbers and words
    if (hand.isNull())
        raised = false;
    else if (hand.isBool())
        raised = hand.asBool();
    else if (hand.isNumeric())
        raised = hand.asDouble() != 0.0;
    else if (hand.isString())
        raised = !hand.asString().empty();
    return raised ? HandState::Raised : HandState::Lowered;
}

// Builds the plain JSON, which the caller encodes before sending. From "a" to "b" it gives
// {"cmd":100,"fromUserId":"a","content":{"userId":"b"}}. Both ids pass through json_string, so a
// quote in an id cannot break the text.
QByteArray put_down_one_command(const QString& fromUserId, const QString& userId)
{
    return "{\"cmd\":100,\"fromUserId\":" + json_string(fromUserId) + ",\"content\":{\"userId\":" +
           json_string(userId) + "}}";
}

// The same form as the command for one user, but with empty content: no target is named.
QByteArray put_down_all_command(const QString& fromUserId)
{
    return "{\"cmd\":101,\"content\":{},\"fromUserId\":" + json_string(fromUserId) + "}";
}

CUsersPage::CUsersPage(QWidget* parent, IMUserManager* module) : CDetailMod(parent, module)
{
    // A queued connection copies its arguments and needs their types registered with the
    // meta-object system, so this comes before the connections.
    register_module_meta_types();
    createLists();
    m_count = 0;
    hide();
    // The page is connected to itself to change threads: a signal emitted on the engine thread is
    // queued and its slot runs on the page's own thread. Signatures are matched as text at run
    // time, so the type names must stay spelled as in the declarations.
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
}

CUsersPage::~CUsersPage()
{
    // The docked list may sit in the frame's splitter by now; deleting it takes it out.
    delete m_docked;
    // Deleting a list emits destroyed, and the handler from createList then clears the member
    // while this page is still whole.
    delete m_separate;
}

// The list is made without a parent, so it belongs to this page until something else takes it as a
// child. The caller must store the result in m_docked or m_separate, since the destroyed handler
// compares against those members.
CUserPageUi* CUsersPage::createList(bool titleBar)
{
    auto* list = new CUserPageUi(nullptr);
    list->setRoomWindow(_room_wnd);
    list->setTitleBarVisible(titleBar);
    connect(list, SIGNAL(sig_close_userpage()), this, SLOT(slot_close_userpage()));
    connect(list, SIGNAL(sig_combineToMainWnd(bool)), this, SLOT(slot_combinetownd(bool)));
    connect(list, SIGNAL(sig_muteAllclicked()), this, SLOT(slot_muteAllClicked()));
    connect(list, SIGNAL(sig_forbiddenCams()), this, SLOT(slot_forbiddenCamsClicked()));
    connect(list, SIGNAL(sig_handup()), this, SLOT(slot_self_handup()));
    connect(list, SIGNAL(sig_putdown()), this, SLOT(slot_self_putdown()));
    connect(list, SIGNAL(sig_putdownOther(QString&)), this, SLOT(slot_putdownOhterUser(QString&)));
    connect(list, SIGNAL(sig_putdownAll()), this, SLOT(slot_putdownAllUsers()));
    connect(list, SIGNAL(sig_renameUser(QString&)), this, SLOT(slot_rename(QString&)));
    // Whoever deletes a list (the frame's splitter, the page), its pointer goes with it.
    connect(list, &QObject::destroyed, this, [this](QObject* o) {
        // When destroyed is emitted the list is already down to its QObject part, so its address
        // may be compared but nothing of CUserPageUi called.
        if (o == m_docked)
            m_docked = nullptr;
        if (o == m_separate)
            m_separate = nullptr;
    });
    return list;
}

// Makes just the list that is absent, so it can be called again at no cost. It does not flush,
// which lets it be used in the middle of a flush.
void CUsersPage::createLists()
{
    if (!m_docked)
        m_docked = createList(true);
    if (!m_separate)
        m_separate = createList(false);
}

// Runs flushPending before handing out the list, so that a caller does not work on rows that lag
// behind m_pending. During a flush the nested call returns at once because m_flushing is set.
CUserPageUi* CUsersPage::dockedList()
{
    if (!m_docked)
        createLists();
    if (!m_pending.empty())
        flushPending();
    return m_docked;
}

CUserPageUi* CUsersPage::separateList()
{
    if (!m_separate)
        createLists();
    if (!m_pending.empty())
        flushPending();
    return m_separate;
}

// ---- questions of the other pages ----

int CUsersPage::getUserCount()
{
    // The engine's count includes the own user: 5 in the room gives 4, and 0 stays 0 instead of
    // going to -1. It can differ from m_count, which follows the rows and includes the own one.
    const int inRoom = _module ? int(_module->getUsersCount()) : 0;
    return inRoom > 0 ? inRoom - 1 : 0;
}

void CUsersPage::getUserList(std::vector<User>& out)
{
    if (!_module)
        return;
    const uint32 count = _module->getUsersCount();
    _module->getUsers(0, count, out);
}

QString CUsersPage::getSelfUserId()
{
    // The own id is empty until the room works, so callers must be ready for an empty string.
    if (!_module || !_room_wnd || !_room_wnd->is_working())
        return QString();
    return fromEngine(_module->getSelfUserId());
}

bool CUsersPage::isSelf(const QString& userId)
{
    // The first test matters while the room does not work: the own id is empty then, and an empty
    // userId would otherwise pass for the own one.
    return !userId.isEmpty() && userId == getSelfUserId();
}

QString CUsersPage::getUserName(const QString& userId)
{
    if (!_module)
        return QString();
    return fromEngine(_module->getUser(toEngine(userId)).userName);
}

// Puts the marks behind the name in one pair of brackets, the own mark first: "Ann" as both self
// and host becomes Ann(me,host), with the two words taken from the string table.
QString CUsersPage::getDisplayName(const QString& userId)
{
    const bool self = isSelf(userId);
    const bool host = _room_wnd && _room_wnd->isMaster(userId);
    const QString name = getUserName(userId);
    if (host && !self)
        return name + "(" + get_string_var("orv3.meeting.host") + ")";
    if (self && !host)
        return name + "(" + get_string_var("orv3.meeting.me") + ")";
    if (self && host)
        return name + "(" + get_string_var("orv3.meeting.me") + "," + get_string_var("orv3.meeting.host") + ")";
    return name;
}

// ---- rows and marks ----

void CUsersPage::setMasterUid(const QString& hostId)
{
    dockedList()->setMasterUid(hostId);
    separateList()->setMasterUid(hostId);
}

void CUsersPage::addSelf(bool isHost)
{
    if (_module) {
        UserItemInfo info;
        info.user = _module->getSelfUser();
        info.isSelf = true;
        info.isMaster = isHost;
        // The flag style is asked for once and put in the shared record, so the row has the same
        // one in both lists.
        info.flagStyle = dockedList()->getUserItemFlagBkgroud();
        // Unlike the rows of joining users, which go through addUserRow, the own row gets its
        // widget at once.
        dockedList()->addUserItem(info);
        separateList()->addUserItem(info);
        ++m_count;
    }
    updateTitles();
}

void CUsersPage::updateTitles()
{
    const QString text = get_string_var("orv3.meeting.user") + QString("(%1)").arg(m_count);
    // createLists() is used here and not the accessors, because flushPending ends with this call:
    // an accessor would start on the rest of a sliced burst straight away and hold up the window.
    createLists();
    m_docked->setTitle(text);
    m_separate->setTitle(text);
    // A count of 0 appears in the titles but is not passed on to the room.
    if (m_count != 0 && _room_wnd)
        _room_wnd->setUserCount(QString::number(m_count));
}

// Stores the host's id in both lists before the rows are updated, then sets the buttons. The host
// gets one button of the mute pair and one of the camera pair, others get the raise-hand button.
// With muting active, for example, the host sees pushButton_unmuteall and not pushButton_muteall.
void CUsersPage::updateMaster(const QString& hostId)
{
    setMasterUid(hostId);
    CUserPageUi* lists[] = {dockedList(), separateList()};
    for (CUserPageUi* list : lists)
        list->updateItemStatus(hostId);
    // An empty host id must not match, since the own id is empty too while the room does not work.
    const bool selfHost = !hostId.isEmpty() && hostId == getSelfUserId();
    const bool muted = _room_wnd && _room_wnd->isMuteAllActive();
    const bool forbidden = _room_wnd && _room_wnd->isCamerasForbidden();
    for (CUserPageUi* list : lists) {
        // The buttons are looked up by object name and the result is used directly, so these names
        // must match the ones in the list's form.
        auto button = [list](const char* name) { return list->findChild<QWidget*>(name); };
        if (selfHost) {
            button("pushButton_muteall")->setVisible(!muted);
            button("pushButton_unmuteall")->setVisible(muted);
            button("pushButton_handup")->hide();
            button("pushButton_putdown")->hide();
            button("pushButton_forbidden_cams")->setVisible(!forbidden);
            button("pushButton_unforbidden_cams")->setVisible(forbidden);
        } else {
            for (const char* name : {"pushButton_muteall", "pushButton_unmuteall", "pushButton_forbidden_cams",
                                     "pushButton_unforbidden_cams", "pushButton_putdown"})
                button(name)->hide();
            button("pushButton_handup")->show();
        }
    }
}

void CUsersPage::clearLists()
{
    dockedList()->clearUserItems();
    separateList()->clearUserItems();
}

void CUsersPage::showUserPage(bool show)
{
    if (!_room_wnd)
        return;
    // A docked list stays in place whatever show says, and the separate window is hidden.
    // isHidden() asks whether the list was explicitly hidden, so a docked list in a minimized
    // frame still counts as shown. While the screen is shared the separate window is used instead.
    if (!dockedList()->isHidden() && !_room_wnd->isShareScreenMode()) {
        separateList()->hide();
        slot_combinetownd(true);
        return;
    }
    CUserPageUi* list = separateList();
    if (!show) {
        list->hide();
        return;
    }
    if (QWidget* frame = _room_wnd->frameWindow()) {
        // The window is placed before show(), so that it does not appear in one spot and jump to
        // another.
        int x = 0, y = 0;
        center_over(frame, list, &x, &y);
        list->move(x, y);
    }
    list->show();
    list->resortRaisedHands();
    dockedList()->resortRaisedHands();
    // showNormal() brings the window back if it was minimized, and raise() puts it above its
    // siblings, so asking for a list that is already open brings it to the front.
    list->showNormal();
    list->raise();
    _room_wnd->onUserListShown();
}

void CUsersPage::setCombineActionVisible(bool visible)
{
    dockedList()->setCombineActionVisible(visible);
    separateList()->setCombineActionVisible(visible);
}

void CUsersPage::updateLocalVideoStatus(bool show)
{
    dockedList()->updateLocalVideoStatus(show);
    separateList()->updateLocalVideoStatus(show);
}

void CUsersPage::updateForbiddenState(bool forbidden)
{
    const bool host = _room_wnd && _room_wnd->isHost();
    dockedList()->updateForbiddenState(forbidden, host);
    separateList()->updateForbiddenState(forbidden, host);
}

void CUsersPage::updateAllMicphone(bool ison)
{
    const bool host = _room_wnd && _room_wnd->isHost();
    dockedList()->updateAllMicphone(ison, host);
    separateList()->updateAllMicphone(ison, host);
}

void CUsersPage::updateSelfMicphone(bool on)
{
    // Own changes skip change() and go through the accessors, which flush waiting changes before
    // the row is touched.
    const QString self = getSelfUserId();
    dockedList()->updateMicphone(self, on);
    separateList()->updateMicphone(self, on);
}

void CUsersPage::updateSelfCamera(bool on)
{
    const QString self = getSelfUserId();
    dockedList()->updataCamera(self, on);
    separateList()->updataCamera(self, on);
}

void CUsersPage::updateMicphone(const std::string& userId, bool on)
{
    // For this kind the user is given by userId and the User record stays empty. Going through
    // change() keeps the update behind a join of the same user that still waits.
    change({PendingChange::Microphone, User(), fromEngine(userId), on});
}

void CUsersPage::updataCamera(const std::string& userId, bool on)
{
    change({PendingChange::Camera, User(), fromEngine(userId), on});
}

void CUsersPage::updateAudioLevels(const AudioInfo& info)
{
    const QString self = getSelfUserId();
    // The own level comes in info.level and the others' in info.users. Levels of 0 are not passed
    // on, so a row gets no call when its user falls silent.
    if (info.level > 0 && !self.isEmpty())
        updateUserAudioLevel(self, info.level);
    for (const auto& item : info.users)
        if (item.second > 0)
            updateUserAudioLevel(fromEngine(item.first), item.second);
}

void CUsersPage::updateUserAudioLevel(const QString& userId, int level)
{
    // A row still on its way gets the next sample; levels never wait for a burst of joins.
    createLists();
    m_docked->updateUserAudioLeve(userId, level);
    m_separate->updateUserAudioLeve(userId, level);
}

// ---- renaming ----

void CUsersPage::renameSelf()
{
    if (_module)
        renameUser(fromEngine(_module->getSelfUserId()));
}

void CUsersPage::renameUser(const QString& userId)
{
    if (!_module || !_room_wnd)
        return;
    const bool self = fromEngine(_module->getSelfUserId()) == userId;
    // Renaming somebody else is the host's.
    if (!self && !_room_wnd->isHost()) {
        qDebug() << "renameUser refused, not the host:" << userId;
        return;
    }
    // The record is copied before the dialog opens, and applyRename later changes the name in that
    // copy.
    const User user = _module->getUser(toEngine(userId));
    QPointer<CUsersPage> guard(this);
    QString name;
    const bool accepted = ask_new_name(_room_wnd->frameWindow(), fromEngine(user.userName), &name);
    // Events are handled while the dialog is open, so the page may be gone or have lost its module
    // by now. The guard has to be tested first, because _module is itself a member of the page.
    if (!guard || !accepted || !_module)
        return;
    applyRename(user, name);
}

// The engine is asked first, and the rows and the room get the new name after it has accepted. The
// user is taken by value, so the new name can be written into it without touching the caller's
// record.
void CUsersPage::applyRename(User user, const QString& name)
{
    const QString userId = fromEngine(user.userId);
    const Result r = _module->renameUser(user.userId, toEngine(name));
    if (r != 0) {
        // Nobody else sees a refused name: the rows and tiles keep the old one.
        qDebug() << "renameUser failed, result:" << r;
        return;
    }
    user.userName = toEngine(name);
    dockedList()->updateUserName(user);
    separateList()->updateUserName(user);
    _room_wnd->updateUserName(userId, user);
}

// ---- listener relay (engine thread) ----

void CUsersPage::onUserJoinNotify(const User& user)
{
    if (queueFromEngine({PendingChange::Join, user, QString(), false}))
        emit sig_onUserJoinNotify(user);
}

void CUsersPage::onUserLeaveNotify(const User& user)
{
    if (queueFromEngine({PendingChange::Leave, user, QString(), false}))
        emit sig_onUserLeaveNotify(user);
}

// Returns true just for the first entry of a run, so a burst posts one event. Three joins before
// the GUI thread wakes give one signal, takeFromEngine collects all three, and the next join
// signals again. Joins and leaves share the queue, which keeps a user's join ahead of the same
// user's leave.
bool CUsersPage::queueFromEngine(PendingChange c)
{
    std::lock_guard<std::mutex> lock(m_engineMutex);
    m_fromEngine.push_back(std::move(c));
    return m_fromEngine.size() == 1;
}

void CUsersPage::takeFromEngine()
{
    std::vector<PendingChange> taken;
    {
        std::lock_guard<std::mutex> lock(m_engineMutex);
        // The swap empties the shared queue in one short step, so the engine thread does not wait
        // while the entries are copied into m_pending.
        taken.swap(m_fromEngine);
    }
    if (taken.empty() || !_room_wnd || !_room_wnd->is_working())
        return;
    // The run goes behind what already waits, in order of arrival, and is applied from a later
    // turn of the event loop.
    m_pending.insert(m_pending.end(), taken.begin(), taken.end());
    scheduleFlush();
}

void CUsersPage::onUserUpdateNotify(const User& user)
{
    // Updates, status and user data post one event per call. A join reported earlier has its
    // signal in the event queue ahead of them, so its row is pending or made by the time the
    // update reaches change().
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

// ---- notifications (GUI thread) ----

void CUsersPage::slot_onUserJoinNotify(const User&)
{
    // The run is taken either way, so that the engine's next one signals again; while
    // the page does not work, takeFromEngine drops it.
    checkWorking("CUsersPage::slot_onUserJoinNotify");
    takeFromEngine();
}

void CUsersPage::scheduleFlush()
{
    // One queued call is enough, as it works on whatever has gathered in m_pending by the time it
    // runs.
    if (m_flushQueued)
        return;
    m_flushQueued = true;
    // With this page as the context object, Qt drops the queued call if the page is deleted first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Tells flushPending that the call comes from the event loop, where it may stop after
            // a slice.
            m_sliceNext = true;
            flushPending();
        },
        Qt::QueuedConnection);
}

void CUsersPage::slot_onUserLeaveNotify(const User&)
{
    // The run is taken either way, so that the engine's next one signals again; while
    // the page does not work, takeFromEngine drops it.
    checkWorking("CUsersPage::slot_onUserLeaveNotify");
    takeFromEngine();
}

void CUsersPage::change(PendingChange c)
{
    // A change may be applied directly only when nothing waits and no flush is running. Otherwise
    // it would overtake an earlier one: a camera switched on for a user whose join is still
    // pending would find no row.
    if (m_pending.empty() && !m_flushing) {
        createLists();
        apply(c);
        return;
    }
    m_pending.push_back(std::move(c));
    scheduleFlush();
}

// Needs both lists to exist and uses the members, not the accessors, because it runs inside
// flushPending as well as from change().
void CUsersPage::apply(const PendingChange& c)
{
    switch (c.kind) {
    case PendingChange::Microphone:
        m_docked->updateMicphone(c.userId, c.on);
        m_separate->updateMicphone(c.userId, c.on);
        break;
    case PendingChange::Camera:
        m_docked->updataCamera(c.userId, c.on);
        m_separate->updataCamera(c.userId, c.on);
        break;
    case PendingChange::Hand:
        m_separate->updateHandup(c.userId, c.on);
        m_docked->updateHandup(c.userId, c.on);
        break;
    case PendingChange::Name:
        m_docked->updateUserName(c.user);
        m_separate->updateUserName(c.user);
        if (_room_wnd)
            _room_wnd->updateUserName(fromEngine(c.user.userId), c.user);
        break;
    // Joins and leaves are handled in flushPending itself, which counts them and remembers what to
    // tell the room at the end of the slice.
    case PendingChange::Join:
    case PendingChange::Leave:
        break;
    }
}

void CUsersPage::flushPending()
{
    // Cleared before anything else, so that the scheduleFlush() further down can post the next
    // slice.
    m_flushQueued = false;
    if (m_flushing || m_pending.empty())
        return;
    // Changes that waited for a room which no longer works are dropped, not kept for later.
    if (!checkWorking("CUsersPage::flushPending")) {
        m_pending.clear();
        return;
    }
    // From here to the end of the batch, changes made by the room's or the lists' code are
    // appended to m_pending, and a nested flush returns at once.
    m_flushing = true;
    createLists();
    // From the event loop a burst is applied in slices, so that the window keeps
    // answering; a caller that asks for the lists gets every change at once.
    const bool sliced = sender() == nullptr && m_sliceNext;
    m_sliceNext = false;
    QElapsedTimer clock;
    clock.start();
    std::size_t done = 0;
    m_docked->beginRowBatch();
    m_separate->beginRowBatch();
    bool joined = false, left = false;
    QString lastLeaver;
    for (; done < m_pending.size(); ++done) {
        // The test on done lets at least one change through per slice, so the queue shrinks even
        // if a single change takes longer than 8 ms.
        if (sliced && done > 0 && clock.elapsed() >= kFlushSliceMs)
            break;
        // This must be a copy: the calls below can lead to change(), which appends to m_pending
        // and may move its storage. The loop reads the size anew each time, so entries added that
        // way are reached too.
        const PendingChange next = m_pending[done];
        const User& user = next.user;
        if (next.kind != PendingChange::Join && next.kind != PendingChange::Leave) {
            apply(next);
        } else if (next.kind == PendingChange::Join) {
            joined = true;
            _room_wnd->onUserJoin(user);
            UserItemInfo info;
            info.user = user;
            info.flagStyle = m_docked->getUserItemFlagBkgroud();
            m_docked->addUserRow(info);
            m_separate->addUserRow(info);
            ++m_count;
        } else {
            left = true;
            m_docked->removeUserItem(user);
            m_separate->removeUserItem(user);
            // The count stops at 0, so a leave without a counted join cannot make it negative.
            if (m_count > 0)
                --m_count;
            _room_wnd->onUserLeave(user);
            lastLeaver = fromEngine(user.userName);
        }
    }
    // Only the applied entries go. If 120 of 500 fit into the slice, the first 120 are erased and
    // 380 stay for the next one.
    m_pending.erase(m_pending.begin(), m_pending.begin() + long(done));
    if (!m_pending.empty())
        scheduleFlush();
    // The newest row becomes current once the burst is through.
    m_docked->endRowBatch(m_pending.empty());
    m_separate->endRowBatch(m_pending.empty());
    // The layouts matter once somebody else is in; the leave to an empty room hides them.
    const int others = getUserCount();
    // The number of others comes from the engine, not from the rows, which may lag behind it while
    // a burst is being sliced.
    if (joined && others > 0)
        _room_wnd->showLayoutSwitch(true);
    if (left && others == 0)
        _room_wnd->showLayoutSwitch(false);
    m_flushing = false;
    updateTitles();
    // One tip is shown per flush, however many left in it, and it names the last of them.
    if (left)
        _room_wnd->showTips(lastLeaver + QString::fromUtf8("已退出教室"), 1500);
}

void CUsersPage::slot_onUserUpdateNotify(const User& user)
{
    if (!checkWorking("CUsersPage::slot_onUserUpdateNotify"))
        return;
    change({PendingChange::Name, user, QString(), false});
}

void CUsersPage::slot_onUserStatusNotify(UserStatus, const kovi::UserId&)
{
    if (!checkWorking("CUsersPage::slot_onUserStatusNotify"))
        return;
}

void CUsersPage::slot_onUserDataNotify(const kovi::String& data, const kovi::UserId& fromId)
{
    if (!checkWorking("CUsersPage::slot_onUserDataNotify"))
        return;
    const HandState state = hand_state_of(data);
    // User data that says nothing readable about a hand leaves the row as it is.
    if (state == HandState::Unknown)
        return;
    const QString from = fromEngine(fromId);
    const bool raised = state == HandState::Raised;
    change({PendingChange::Hand, User(), from, raised});
    // The notice is for the host's client; others see just the change in their lists.
    if (raised && _room_wnd->isHost())
        _room_wnd->showTopTips(QString::fromUtf8("%1正在举手").arg(getUserName(from)));
}

// ---- the lists' actions ----

void CUsersPage::slot_combinetownd(bool docked)
{
    dockedList()->setCombined(docked);
    separateList()->setCombined(docked);
    // The list in use is picked by what is hidden at this moment, so its search text and search
    // bar are carried over before the room is told to switch.
    CUserPageUi* source = !dockedList()->isHidden() ? dockedList() : separateList();
    CUserPageUi* target = source == dockedList() ? separateList() : dockedList();
    target->setSearchText(source->searchText());
    target->setSearchVisible(source->isSearchVisible());
    if (_room_wnd)
        _room_wnd->setCombineUserPage(docked);
}

void CUsersPage::slot_muteAllClicked()
{
    if (!_room_wnd)
        return;
    // This is the state before the click takes effect, so the buttons are set for its opposite: if
    // nobody is muted yet, the mute button goes and the unmute button comes. The camera slot below
    // does it the other way round and reads the state after its call.
    const bool muted = _room_wnd->isMuteAllActive();
    for (CUserPageUi* list : {dockedList(), separateList()}) {
        list->findChild<QWidget*>("pushButton_muteall")->setVisible(muted);
        list->findChild<QWidget*>("pushButton_unmuteall")->setVisible(!muted);
    }
    _room_wnd->slots_muteaudio_all();
}

void CUsersPage::slot_forbiddenCamsClicked()
{
    if (!_room_wnd)
        return;
    _room_wnd->slots_forbiddenCams_all();
    const bool forbidden = _room_wnd->isCamerasForbidden();
    for (CUserPageUi* list : {dockedList(), separateList()}) {
        list->findChild<QWidget*>("pushButton_forbidden_cams")->setVisible(!forbidden);
        list->findChild<QWidget*>("pushButton_unforbidden_cams")->setVisible(forbidden);
    }
}

// Publishes the hand through the module's user data and updates the own row and buttons directly,
// without waiting for a notification to come back.
void CUsersPage::setOwnHand(bool raised)
{
    if (_module)
        _module->updateSelfUserData(raised ? kHandUpUserData : kHandDownUserData);
    const QString self = _room_wnd ? _room_wnd->getSelfUserId() : QString();
    for (CUserPageUi* list : {dockedList(), separateList()}) {
        // The row's record, not only its widget: a widget made again later shows the
        // record. The own row stays first, so nothing moves.
        list->updateHandup(self, raised);
        list->findChild<QWidget*>("pushButton_handup")->setVisible(!raised);
        list->findChild<QWidget*>("pushButton_putdown")->setVisible(raised);
    }
}

void CUsersPage::slot_self_handup()
{
    setOwnHand(true);
}

void CUsersPage::slot_self_putdown()
{
    setOwnHand(false);
}

void CUsersPage::slot_close_userpage()
{
    if (_room_wnd)
        _room_wnd->onUserListClosed();
}

void CUsersPage::slot_rename(QString& userId)
{
    renameUser(userId);
}

void CUsersPage::slot_putdownOhterUser(QString& userId)
{
    if (!_room_wnd || !_room_wnd->isHost()) {
        qDebug() << "putdown refused, not the host";
        return;
    }
    IRoom* room = _room_wnd->getRoom();
    if (!room)
        return;
    // Base64 turns the JSON into plain ASCII for sending. The rows are not touched here: a row
    // changes when user data with a lowered hand arrives from that user.
    const QByteArray data = put_down_one_command(_room_wnd->getSelfUserId(), userId).toBase64();
    room->sendPrivateData(data.constData(), uint32(data.size()), toEngine(userId));
}

void CUsersPage::slot_putdownAllUsers()
{
    if (!_room_wnd || !_room_wnd->isHost()) {
        qDebug() << "putdown all refused, not the host";
        return;
    }
    IRoom* room = _room_wnd->getRoom();
    if (!room)
        return;
    // This goes to the room as public data, where the command for a single user is sent privately
    // to that user. The array must live until the call returns, as constData() points into it.
    const QByteArray data = put_down_all_command(_room_wnd->getSelfUserId()).toBase64();
    room->sendPublicData(data.constData(), uint32(data.size()));
}
