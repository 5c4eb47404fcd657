/*
 * Lets room tests watch and drive a running room window. Log lines go from Qt's message handler
 * into a global list that LogCapture reads under a mutex, and ModalScript acts on dialogs from a
 * timer. The call readers search what RoomControl recorded for a room. joined_frame creates and
 * joins a frame, and RoomFixture owns the frames given to keep; a test calls beforeTest first and
 * afterTest last, so rooms and parameters do not carry over.
 */
#include "roomtestkit.h"

#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "shell/startup.h"
#include "video/cvideopage.h"
#include "video/cvideoview.h"

#include <QApplication>
#include <QCoreApplication>
#include <QTimer>
#include <QWindow>
#include <QMutex>
#include <QThread>
#include <QtTest>

namespace roomtest {

namespace {

struct Captured {
    QString text;
    bool gui;
};

QMutex g_mutex;
QList<Captured>* g_lines = nullptr;
QtMessageHandler g_previous = nullptr;

// The inner block releases g_mutex before the message is passed on, so the previous handler does
// not run with the lock held.
void capture(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        QMutexLocker lock(&g_mutex);
        if (g_lines)
            g_lines->append({message, QThread::currentThread() == QCoreApplication::instance()->thread()});
    }
    if (g_previous)
        g_previous(type, context, message);
}

}  // namespace

// The list and the previous handler are globals, so only one capture may live at a time.
LogCapture::LogCapture()
{
    QMutexLocker lock(&g_mutex);
    g_lines = new QList<Captured>;
    g_previous = qInstallMessageHandler(capture);
}

LogCapture::~LogCapture()
{
    // The handler is put back before the list goes. A message already inside capture() then finds,
    // under the mutex, either the list or null.
    qInstallMessageHandler(g_previous);
    QMutexLocker lock(&g_mutex);
    delete g_lines;
    g_lines = nullptr;
}

QStringList LogCapture::lines() const
{
    QMutexLocker lock(&g_mutex);
    QStringList out;
    for (const Captured& c : *g_lines)
        out << c.text;
    return out;
}

QStringList LogCapture::matching(const QString& text, int* offGuiThread) const
{
    QMutexLocker lock(&g_mutex);
    QStringList out;
    int off = 0;
    for (const Captured& c : *g_lines)
        if (c.text.contains(text)) {
            out << c.text;
            if (!c.gui)
                ++off;
        }
    if (offGuiThread)
        *offGuiThread = off;
    return out;
}

ModalScript::ModalScript(std::function<bool(QWidget*)> step, int timeoutMs)
    : m_done(std::make_shared<bool>(false)), m_timer(new QTimer)
{
    auto left = std::make_shared<int>(timeoutMs / 10);
    std::shared_ptr<bool> done = m_done;
    QTimer* timer = m_timer;
    // Being a timer, the poll also runs inside the event loop of a dialog's exec(), while the test
    // itself is blocked there. The lambda holds the shared flag and counter rather than this.
    QObject::connect(m_timer, &QTimer::timeout, m_timer, [timer, step, done, left] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            if (step(w)) {
                *done = true;
                timer->stop();
                return;
            }
        }
        // A poll without a modal widget, or one whose step returned false, uses up one tick; 5000
        // ms gives 500 of them.
        if (--*left <= 0)
            timer->stop();
    });
    m_timer->start(10);
}

ModalScript::~ModalScript()
{
    delete m_timer;
}

std::vector<std::string> call_names(const std::string& roomId, const std::string& userId)
{
    std::vector<std::string> out;
    // Calls recorded without a user pass the filter here, while count_calls() leaves them out when
    // a user is given.
    for (const orvsim::Call& c : orvsim::RoomControl::instance().calls(roomId))
        if (userId.empty() || c.userId == userId || c.userId.empty())
            out.push_back(c.name);
    return out;
}

int count_calls(const std::string& roomId, const std::string& name, const std::string& userId)
{
    int n = 0;
    for (const orvsim::Call& c : orvsim::RoomControl::instance().calls(roomId))
        if (c.name == name && (userId.empty() || c.userId == userId))
            ++n;
    return n;
}

std::vector<std::string> call_args(const std::string& roomId, const std::string& name, int nth)
{
    for (const orvsim::Call& c : orvsim::RoomControl::instance().calls(roomId))
        if (c.name == name && nth-- == 0)
            return c.args;
    return {};
}

orvsim::RemoteUser remote_user(const std::string& id, const std::string& name, bool camera, bool host,
                               bool microphone)
{
    orvsim::RemoteUser u;
    u.userId = id;
    u.name = name;
    u.cameraPublished = camera;
    u.host = host;
    u.microphoneOpen = microphone;
    return u;
}

std::string student_id(int i)
{
    return "r-" + std::to_string(i);
}

void add_students(const std::string& roomId, int n)
{
    for (int i = 0; i < n; ++i)
        orvsim::RoomControl::instance().addRemoteUser(roomId, remote_user(student_id(i), "学生" + std::to_string(i)));
}

QString toast_text(RoomWindow* room)
{
    CTipsMsg* tips = room ? room->getTipsMsg() : nullptr;
    return tips ? tips->text() : QString();
}

CVideoView* visible_tile(RoomWindow* room, const std::string& deviceId)
{
    CVideoPage* page = room ? room->getVideoPage() : nullptr;
    if (!page)
        return nullptr;
    // Visibility is asked relative to the page, so a tile is found even while the frame itself is
    // hidden.
    for (CVideoView* v : page->findChildren<CVideoView*>())
        if (v->deviceId() == QString::fromStdString(deviceId) && v->isVisibleTo(page))
            return v;
    return nullptr;
}

QWindow* top_level_window(const char* objectName)
{
    for (QWindow* w : QGuiApplication::topLevelWindows())
        if (w->objectName() == QLatin1String(objectName))
            return w;
    return nullptr;
}

CWndManger* joined_frame(const QString& roomId, const QString& userId, bool isHost, bool confirmLeave,
                         const QString& name)
{
    auto* frame = new CWndManger(roomId, nullptr);
    QSignalSpy result(frame, SIGNAL(sig_mgr_wnd_joinresult(Result)));
    frame->roomWindow()->setConfirmLeave(confirmLeave);
    // wait() counts only signals that arrive after it starts, so the join result has to come
    // through the event loop, within 5 seconds.
    if (frame->roomWindow()->join(name, userId, QString(), isHost) != 0 || !result.wait(5000) ||
        result.first().first().toInt() != 0) {
        delete frame;
        return nullptr;
    }
    // Events posted to this thread during settle() are delivered by processEvents() before the
    // caller gets the frame, which it then owns.
    orvsim::RoomControl::instance().settle();
    QCoreApplication::processEvents();
    return frame;
}

RoomFixture::RoomFixture(const QByteArray& settings)
{
    m_app.writeFile("custom/setting.ini", settings);
    register_meta_types();
}

void RoomFixture::beforeTest()
{
    orvsim::RoomControl::instance().reset();
    CAppSettings::instance()->getRoomParams() = ParamInfo();
}

void RoomFixture::afterTest()
{
    // A frame the test already deleted is a null QPointer here, and deleting null does nothing.
    // The frames go before the engine's rooms are reset.
    qDeleteAll(m_frames);
    m_frames.clear();
    orvsim::RoomControl::instance().reset();
}

CWndManger* RoomFixture::keep(CWndManger* frame)
{
    if (frame)
        m_frames << QPointer<CWndManger>(frame);
    return frame;
}

bool join_host_and_guest(RoomFixture& fixture, const QString& roomId, RoomWindow** host, RoomWindow** guest)
{
    // Both frames go to the fixture before either is checked, so if one join fails the other is
    // still deleted after the test. The output pointers are written only when both joined.
    CWndManger* h = fixture.keep(joined_frame(roomId, "host-1", true, false));
    CWndManger* g = fixture.keep(joined_frame(roomId, "guest-1", false, false));
    if (!h || !g)
        return false;
    *host = h->roomWindow();
    *guest = g->roomWindow();
    return QTest::qWaitFor(
        [host, guest] {
            return (*guest)->getHostId() == "host-1" && (*host)->getVideoPage()->videoOfUser("guest-1") &&
                   (*guest)->getVideoPage()->videoOfUser("host-1");
        },
        5000);
}

}  // namespace roomtest
