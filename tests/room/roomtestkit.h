// Shared pieces of the room-window suites: a log capture that notes the thread of
// each line, a joined frame, and readers of what the engine was asked.
#pragma once

#include "room/cwndmanger.h"
#include "room/roomwindow.h"

#include "orvsim/roomcontrol.h"
#include "support/testsupport.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QSignalSpy>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class CVideoView;
class QTimer;
class QWidget;

class QWindow;

namespace roomtest {

// Every message line of the process while it lives, with whether it came from the
// GUI thread.
class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    QStringList lines() const;
    // The lines that contain text, and how many of them came from other threads.
    QStringList matching(const QString& text, int* offGuiThread = nullptr) const;
};

// Offers every modal widget that is up, every 10 ms, to step until it returns true
// or the time runs out; the step may act on the widget or leave it for a later poll.
class ModalScript {
public:
    explicit ModalScript(std::function<bool(QWidget*)> step, int timeoutMs = 5000);
    ~ModalScript();
    bool done() const { return *m_done; }

private:
    std::shared_ptr<bool> m_done;
    QTimer* m_timer;
};

// A participant for the control side to play.
orvsim::RemoteUser remote_user(const std::string& id, const std::string& name, bool camera = false,
                               bool host = false, bool microphone = false);

// A classroom for the suites at scale: the i-th student is "r-<i>", named "学生<i>",
// without camera or microphone; add_students has n of them join the room.
std::string student_id(int i);
void add_students(const std::string& roomId, int n);

// Names of the engine calls made on a room, optionally only those of one participant.
std::vector<std::string> call_names(const std::string& roomId, const std::string& userId = std::string());
int count_calls(const std::string& roomId, const std::string& name, const std::string& userId = std::string());
std::vector<std::string> call_args(const std::string& roomId, const std::string& name, int nth = 0);

// A frame for the room whose room window joined as userId and got its join
// result 0 (the frame stays hidden, as its creator shows it).
CWndManger* joined_frame(const QString& roomId, const QString& userId, bool isHost, bool confirmLeave = true,
                         const QString& name = QStringLiteral("Tester"));

// The text of the room window's toast (empty without one).
QString toast_text(RoomWindow* room);

// The tile of the room's video page that shows the stream deviceId and is not
// hidden within the page; null when there is none.
CVideoView* visible_tile(RoomWindow* room, const std::string& deviceId);

// The top-level window of this process with the object name; null when there is none.
QWindow* top_level_window(const char* objectName);

// The set-up the room suites share: a temporary application directory with the given
// settings and the registered meta types, fresh engine rooms and room parameters before
// each test, and the frames a test kept deleted after it.
class RoomFixture {
public:
    explicit RoomFixture(const QByteArray& settings = "[setting]\nuserid=cfg-user\nloglevel=info\n");
    void beforeTest();
    void afterTest();
    // Keeps frame (when there is one) for deletion after the test; returns it.
    CWndManger* keep(CWndManger* frame);

private:
    orvtest::TestAppDir m_app;
    QList<QPointer<CWndManger>> m_frames;
};

// The host "host-1" and the participant "guest-1" joined to roomId as two room windows
// of this process, their frames kept by fixture, the host known to both and each with
// a tile of the other.
bool join_host_and_guest(RoomFixture& fixture, const QString& roomId, RoomWindow** host, RoomWindow** guest);

}  // namespace roomtest
