/*
 * One controller drives three kinds of recording: the local screen recorder, a mix written to a
 * file, and a mix streamed to the cloud. The mode is fixed when a recording starts and later stop,
 * pause and connection calls branch on it. A non-empty m_screenFile marks a running screen
 * recording and a non-empty m_exporterId a running mix, while m_pendingCloudId marks a cloud start
 * that awaits its completion. Methods that need a running recording return early when its mark is
 * empty, so marks are set before such calls and cleared on stopping. Engine callbacks come back as
 * Qt signals through a guard that outlives no controller unnoticed.
 */
#include "room/crecordmanager.h"

#include "modules/caudiopage.h"
#include "modules/cscreenpage.h"
#include "room/frametoolbar.h"
#include "room/recordtoolbar.h"
#include "room/roomwindow.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "sys/privatefiles.h"
#include "video/clayoutpage.h"
#include "video/cvideolist.h"
#include "video/cvideoonebyonelayout.h"
#include "video/cvideoonecenterlayout.h"
#include "video/cvideopage.h"
#include "video/cvideosbar.h"
#include "video/cvideoview.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QToolButton>

#include <algorithm>

#include <mutex>

using namespace kovi::orv;

// What the engine's completion callback holds: the controller while it lives. The
// destructor clears it under the lock, so a completion that comes later, on the
// engine's thread, finds nothing to tell.
struct CRecordManager::CompletionGuard {
    // Held for the whole emit as well as for the clearing in the destructor, so the controller
    // cannot be destroyed halfway through an emit.
    std::mutex mutex;
    CRecordManager* owner = nullptr;
};

namespace {

// Turns the views into plain tiles for the layout rules. A null view still takes a place, as an
// invisible tile without a device id, so the tiles keep the order and number of the views.
std::vector<recordrules::LayoutTile> layoutTiles(const QList<CVideoView*>& views)
{
    std::vector<recordrules::LayoutTile> tiles;
    for (CVideoView* view : views) {
        recordrules::LayoutTile tile;
        if (view) {
            tile.deviceId = view->deviceId().toStdString();
            // isHidden tells whether the view itself was hidden. Unlike isVisible it does not turn
            // a tile invisible merely because a parent window is not shown.
            tile.visible = !view->isHidden();
        } else {
            tile.visible = false;
        }
        tiles.push_back(tile);
    }
    return tiles;
}

}  // namespace

CRecordManager::CRecordManager(RoomWindow* room)
    : m_room(room), m_startTime(QDateTime::currentDateTime()), m_guard(std::make_shared<CompletionGuard>())
{
    m_guard->owner = this;
    m_screenRecorder = IORVScreenRecorder::create();
    connect(this, SIGNAL(sig_cloudRecord_result(Result, kovi::String)), this,
            SLOT(slot_CloudRecordResult(Result, kovi::String)));
    // Queued even within one thread: the stop that follows must not run inside the engine's
    // callback, while the guard's lock is still held.
    connect(this, SIGNAL(sig_record_failed(Result, kovi::String)), this, SLOT(slot_record_failed(Result, kovi::String)),
            Qt::QueuedConnection);
    if (m_screenRecorder) {
        const std::function<void(Result, const std::string&)> failed = engineCallback(&CRecordManager::sig_record_failed);
        // The screen recorder has no exporter id, so an empty one is passed on; slot_record_failed
        // tells the two sources apart by it.
        m_screenRecorder->setFailureCallback([failed](Result result) { failed(result, std::string()); });
    }
}

// Wraps a signal of this class in a callback that the engine may keep for longer than the
// controller lives. The weak pointer neither prolongs the guard's life nor dangles: when the guard
// is gone, or its owner is cleared, the call does nothing.
std::function<void(Result, const std::string&)> CRecordManager::engineCallback(
    void (CRecordManager::*signal)(Result, kovi::String)) const
{
    std::weak_ptr<CompletionGuard> guard = m_guard;
    return [guard, signal](Result result, const std::string& id) {
        const std::shared_ptr<CompletionGuard> held = guard.lock();
        if (!held)
            return;
        std::lock_guard<std::mutex> lock(held->mutex);
        if (held->owner)
            emit(held->owner->*signal)(result, id);
    };
}

void CRecordManager::slot_record_failed(Result result, kovi::String id)
{
    qDebug() << "recording failed while writing:" << result << QString::fromStdString(id);
    // A failure counts only for the recording now running. An empty id needs a screen recording in
    // progress; any other id must equal that of the current file mix, so a late failure of a mix
    // already stopped does not end the next one.
    if (id.empty() ? m_mode == recordrules::LocalScreen && !m_screenFile.isEmpty()
                   : m_mode == recordrules::ServerMix && id == m_exporterId)
        slot_stopRecord();
}

CRecordManager::~CRecordManager()
{
    {
        // First of all, and in a scope of its own: callbacks raised by the stops below then find
        // no owner, and the lock is free again when they try to take it.
        std::lock_guard<std::mutex> lock(m_guard->mutex);
        m_guard->owner = nullptr;
    }
    // The engine is stopped directly instead of through slot_stopRecord, which would show tips and
    // work the toolbars of the room window.
    if (isRecording()) {
        if (m_mode == recordrules::LocalScreen) {
            if (m_screenRecorder)
                m_screenRecorder->stop();
            m_screenFile.clear();
        } else if (!m_exporterId.empty()) {
            if (IMStreamExporter* exp = exporter())
                exp->stop(m_exporterId);
            m_exporterId.clear();
        }
    }
    // A cloud start still waiting for its completion is not left publishing.
    if (!m_pendingCloudId.empty()) {
        if (IMStreamExporter* exp = exporter())
            exp->stop(m_pendingCloudId);
        m_pendingCloudId.clear();
    }
    // Created by the constructor and owned here; it is destroyed only after a running recording
    // has been stopped.
    if (m_screenRecorder)
        IORVScreenRecorder::destroy(m_screenRecorder);
    m_screenRecorder = nullptr;
}

// Looked up anew on each call and not kept, since the room can be absent. Callers must handle
// null.
IMStreamExporter* CRecordManager::exporter() const
{
    IRoom* room = m_room ? m_room->getRoom() : nullptr;
    return room ? IMStreamExporter::getExporter(room) : nullptr;
}

ExporterOptions CRecordManager::exporterOptions() const
{
    CAppSettings* settings = CAppSettings::instance();
    // The output size depends on whether thumbnails are recorded too, so both the size and the
    // later layout follow the same setting.
    const QSize size = recordrules::mixOutputSize(settings->getVideoWidth(), settings->getVideoHeight(),
                                                  settings->attachThumbnailToRecord());
    ExporterOptions options;
    options.width = size.width();
    options.height = size.height();
    options.value3 = 0;
    options.value4 = 500;
    options.value5 = 15;
    return options;
}

void CRecordManager::clickStop()
{
    // Goes through the toolbar's own button. Whatever the click sets off may come back to
    // slot_stopRecord, which is why the stop methods clear their mark before calling this.
    if (m_room && m_room->getFrameToolbar())
        m_room->getFrameToolbar()->stopRecordButton()->click();
}

// ---- names ----

QString CRecordManager::makeRecordPath(bool mix)
{
    CAppSettings* settings = CAppSettings::instance();
    QString base = settings->recordedFilesPath();
    // An unset folder falls back to the default one, and so does a folder that cannot be created
    // below.
    if (base.isEmpty())
        base = CAppSettings::defaultRecordedFilesPath();
    if (!QFileInfo(base).isDir()) {
        if (!QDir(base).mkdir(QStringLiteral("./")) && !QDir().mkdir(base))
            base = CAppSettings::defaultRecordedFilesPath();
        else
            QFile::setPermissions(base, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Stored after either outcome, so the fallback to the default folder also replaces the
        // user's setting.
        settings->setRecordedFilesPath(base);
    }
    const QDateTime now = QDateTime::currentDateTime();
    const QString roomId = m_room ? m_room->getRoomId() : QString();
    // A mix is named by the time this controller was created, so the mixes of one meeting get the
    // same folder time; a screen recording takes the present time.
    const QString folder = base + QLatin1Char('/') + recordrules::recordFolderName(mix, roomId, mix ? m_startTime : now);
    // A recordings folder of the user's alone.
    if (!QFileInfo(folder).isDir() && !orvsys::make_private_folder(QFile::encodeName(folder).toStdString()))
        return QString();
    // Remembered for a mix only; startMixRecord clears it again when it turns the path down.
    if (mix)
        m_recordPath = folder;
    const QString name =
        recordrules::recordFileName(mix, now.time(), settings->audioRecordType(), settings->onlyRecordAudio());
    return folder + QLatin1Char('/') + recordrules::distinctFileName(folder, name);
}

// ---- start and stop ----

void CRecordManager::slot_startRecord()
{
    CAppSettings* settings = CAppSettings::instance();
    // The room's cloud setting overrides the user's own choice of type. The mode is kept in a
    // member so that a change of settings during a recording does not send its stop to the wrong
    // engine.
    m_mode = settings->getRoomParams().is_cloud_record ? recordrules::Cloud : settings->recordType();
    switch (m_mode) {
    case recordrules::LocalScreen: startScreenRecord(); break;
    case recordrules::ServerMix: startMixRecord(); break;
    case recordrules::Cloud: startCloudRecord(); break;
    default: break;
    }
    // A cloud recording is only pending at this point; slot_CloudRecordResult lays the toolbar out
    // again once it really runs.
    if (m_room)
        m_room->layoutRecordToolbar();
}

void CRecordManager::slot_stopRecord()
{
    qDebug() << "stop record";
    switch (m_mode) {
    case recordrules::LocalScreen: stopScreenRecord(); break;
    case recordrules::ServerMix: stopMixRecord(); break;
    case recordrules::Cloud: stopCloudRecord(); break;
    default: break;
    }
    if (m_room)
        m_room->layoutRecordToolbar();
}

void CRecordManager::slot_pauseRecord()
{
    if (m_mode == recordrules::LocalScreen) {
        // Without a running recording there is nothing to pause, and the toolbar must not show a
        // paused state.
        if (m_screenFile.isEmpty() || !m_screenRecorder)
            return;
        m_screenRecorder->pause();
        if (m_room)
            m_room->getRecordToolbar()->setPaused(true);
    } else {
        pauseExporter();
    }
}

void CRecordManager::slot_restoreRecord()
{
    if (m_mode == recordrules::LocalScreen) {
        if (m_screenFile.isEmpty() || !m_screenRecorder)
            return;
        m_screenRecorder->resume();
        if (m_room)
            m_room->getRecordToolbar()->setPaused(false);
    } else {
        restoreExporter();
    }
}

void CRecordManager::startScreenRecord()
{
    // A second start during a recording is ignored, so the running file is not replaced.
    if (!m_screenFile.isEmpty() || !m_screenRecorder || !m_room)
        return;
    CAppSettings* settings = CAppSettings::instance();
    ScreenWindow record;
    // For sound alone no screen is looked up and the recorder gets a default ScreenWindow. A
    // missing screen is therefore an error only when the picture is recorded.
    if (!settings->onlyRecordAudio()) {
        std::vector<ScreenWindow> screens;
        m_screenRecorder->getScreens(screens);
        if (screens.empty()) {
            clickStop();
            return;
        }
        int index = m_room->getCurrentScreenNum();
        // The window may sit on a screen the recorder does not list: the first one then.
        if (index < 0 || index >= int(screens.size()))
            index = 0;
        record = screens[size_t(index)];
        qDebug() << "current screen num:" << index;
    }
    m_screenRecorder->setScreen(record);
    const QString path = makeRecordPath(false);
    if (path.isEmpty()) {
        m_room->showTips(QString::fromUtf8("录制文件保存路径无法创建"), 3000);
        clickStop();
        return;
    }
    // Set before the microphone call, because onMicrophoneChanged returns at once while
    // m_screenFile is empty and the audio source would not be set for this recording.
    m_screenFile = path;
    CAudioPage* audio = m_room->getAudioPage();
    onMicrophoneChanged(audio && audio->isMicrophoneOpen(m_room->getSelfUserId().toStdString()));
    m_screenRecorder->setFilePath(path.toStdString());
    m_screenRecorder->setBitrate(2457600);
    m_screenRecorder->setFrameRate(15);
    if (m_screenRecorder->start() != 0) {
        // Cleared before clickStop, so a stop reached through the click does not try to end a
        // recording that never began.
        m_screenFile.clear();
        m_room->showTips(QString::fromUtf8("屏幕录制失败"), 3000);
        clickStop();
        return;
    }
    m_room->getRecordToolbar()->start(true);
    m_room->showTips(QString::fromUtf8("开始屏幕录制"), 3000);
}

void CRecordManager::stopScreenRecord()
{
    if (m_screenFile.isEmpty() || !m_screenRecorder)
        return;
    // The result only chooses the message. The mark is cleared in both cases, which lets a new
    // recording start even after a failed save.
    const Result result = m_screenRecorder->stop();
    if (m_room) {
        if (result == 0)
            m_room->showTopTips(QString::fromUtf8("录像文件已保存"));
        else
            m_room->showTips(QString::fromUtf8("录像文件保存失败"), 3000);
        m_room->getRecordToolbar()->start(false);
    }
    m_screenFile.clear();
    clickStop();
}

void CRecordManager::startMixRecord()
{
    qDebug() << "startMixRecord begin";
    const QString path = makeRecordPath(true);
    if (path.isEmpty()) {
        // The folder could not be made: nothing is handed to the engine.
        m_recordPath.clear();
        if (m_room)
            m_room->showTips(QString::fromUtf8("录制文件保存路径无法创建"), 3000);
        clickStop();
        qDebug() << "startMixRecord end";
        return;
    }
    // Checked on the whole path, so a Chinese character in the base folder refuses the recording
    // as well as one in the file name.
    if (recordrules::hasChineseCharacters(path)) {
        if (m_room)
            m_room->showTips(QString::fromUtf8("录制文件保存路径不能包含中文字符"), 3000);
        m_recordPath.clear();
        clickStop();
        qDebug() << "startMixRecord end";
        return;
    }
    IMStreamExporter* exp = exporter();
    const ExporterOptions options = exporterOptions();
    std::string id;
    // Starts as an error, so a missing exporter, a refused creation and an empty id all end in the
    // failure branch; only a successful addUser turns it to 0.
    Result result = kErrInvalidArgument;
    if (exp && exp->createFileExporter(id, path.toStdString(), &options) == 0 && !id.empty())
        result = exp->addUser(id, kovi::ORV_userId_allUser);
    // Must be set before resetRecordLayout further down, which does nothing without an id.
    m_exporterId = id;
    if (result != 0) {
        if (m_room)
            m_room->showTips(QString::fromUtf8("课程录制失败"), 3000);
        clickStop();
        // A refused file exporter is stopped even when it never got an id we keep.
        if (!m_exporterId.empty() && exp) {
            exp->stop(m_exporterId);
            m_exporterId.clear();
        }
        qDebug() << "startMixRecord failed";
    } else {
        // Set per exporter id, so that a later write error names its recording and
        // slot_record_failed can compare it.
        exp->setFailureCallback(m_exporterId, engineCallback(&CRecordManager::sig_record_failed));
        if (m_room)
            m_room->showTips(QString::fromUtf8("开始课程录制"), 3000);
        resetRecordLayout();
        if (m_room)
            m_room->getRecordToolbar()->start(true);
        qDebug() << "startMixRecord succeed";
    }
    qDebug() << "startMixRecord end";
}

void CRecordManager::stopMixRecord()
{
    qDebug() << "CRecordManager::stopMixRecord" << "begin";
    if (m_exporterId.empty())
        return;
    IMStreamExporter* exp = exporter();
    // The id is copied and the member cleared first: a stop that comes in again through clickStop
    // finds no recording and returns.
    const std::string id = m_exporterId;
    m_exporterId.clear();
    // With the room gone there is no exporter to ask, and the recording is reported as not saved.
    const Result result = exp ? exp->stop(id) : kErrInvalidArgument;
    if (m_room) {
        if (result == 0)
            m_room->showTopTips(QString::fromUtf8("课程结束后，录制文件将转成MP4格式"));
        else
            m_room->showTips(QString::fromUtf8("课程录制文件保存失败"), 3000);
        m_room->getRecordToolbar()->start(false);
    }
    clickStop();
    qDebug() << "CRecordManager::stopMixRecord" << "end";
}

// Only asks for the stream. A result of 0 means that the request was taken: the recording counts
// as running when slot_CloudRecordResult gets the completion, and until then layout and pause
// calls find an empty m_exporterId and do nothing.
void CRecordManager::startCloudRecord()
{
    qDebug() << "CRecordManager::startCloudRecord" << "begin";
    // Refuses a start while another is pending or running, since each member holds a single id.
    if (!m_pendingCloudId.empty() || !m_exporterId.empty()) {
        qDebug() << "CRecordManager::startCloudRecord" << "end";
        return;
    }
    IMStreamExporter* exp = exporter();
    const ExporterOptions options = exporterOptions();
    const auto callback = engineCallback(&CRecordManager::sig_cloudRecord_result);
    std::string id;
    const Result result =
        exp ? exp->createStreamExporter(id, CAppSettings::instance()->cloudRecordUrl().toStdString(), &options, callback) : kErrInvalidArgument;
    if (result != 0) {
        // No completion follows a refused call.
        if (!id.empty() && exp)
            exp->stop(id);
        if (m_room)
            m_room->showTips(QString::fromUtf8("云端录制失败"), 3000);
        clickStop();
    } else {
        // Kept apart from m_exporterId, so that a stop can tell a start still under way from a
        // running recording.
        m_pendingCloudId = id;
    }
    qDebug() << "CRecordManager::startCloudRecord" << "end";
}

void CRecordManager::slot_CloudRecordResult(Result result, kovi::String id)
{
    if (id != m_pendingCloudId)
        return;  // the completion of an exporter already given up
    m_pendingCloudId.clear();
    IMStreamExporter* exp = exporter();
    // On failure the half-made exporter is stopped too, and the toolbar goes back through
    // clickStop.
    if (result != 0) {
        if (m_room)
            m_room->showTips(QString::fromUtf8("云端录制失败"), 3000);
        if (exp && !id.empty())
            exp->stop(id);
        m_exporterId.clear();
        clickStop();
        return;
    }
    if (exp)
        exp->addUser(id, kovi::ORV_userId_allUser);
    // Set before the layout is sent, for the same reason as in a file mix. Users are added only
    // now, not at the request.
    m_exporterId = id;
    resetRecordLayout();
    if (m_room) {
        m_room->getRecordToolbar()->start(true);
        if (IRoom* room = m_room->getRoom())
            room->updateAppData("meeting_serverRecord", "true");
        m_room->showTips(QString::fromUtf8("开始云端录制"), 3000);
        m_room->layoutRecordToolbar();
    }
}

void CRecordManager::stopCloudRecord()
{
    if (m_exporterId.empty()) {
        // A stop before the completion gives the start up.
        if (!m_pendingCloudId.empty()) {
            if (IMStreamExporter* exp = exporter())
                exp->stop(m_pendingCloudId);
            // With the pending id gone, a completion that still arrives for this start no longer
            // matches and is dropped.
            m_pendingCloudId.clear();
        }
        return;
    }
    const std::string id = m_exporterId;
    // Cleared before clickStop, so that a repeated stop ends in the branch above.
    m_exporterId.clear();
    if (IMStreamExporter* exp = exporter())
        exp->stop(id);
    if (m_room)
        m_room->getRecordToolbar()->start(false);
    clickStop();
    if (m_room && m_room->getRoom())
        m_room->getRoom()->updateAppData("meeting_serverRecord", "false");
}

// ---- pause and restore ----

void CRecordManager::pauseExporter()
{
    if (m_exporterId.empty())
        return;
    if (IMStreamExporter* exp = exporter())
        exp->setPaused(m_exporterId, true);
    if (m_room)
        m_room->getRecordToolbar()->setPaused(true);
}

void CRecordManager::restoreExporter()
{
    if (m_exporterId.empty())
        return;
    // Between a lost connection and the reconnect a mix is not resumed: the request is answered by
    // pausing again, which also puts the toolbar back to paused.
    if (m_interrupted) {
        pauseExporter();
        return;
    }
    if (IMStreamExporter* exp = exporter())
        exp->setPaused(m_exporterId, false);
    if (m_room) {
        m_room->getRecordToolbar()->setPaused(false);
        m_room->getFrameToolbar()->slot_click_startRecord();
    }
}

// ---- microphone and connection ----

void CRecordManager::onMicrophoneChanged(bool open)
{
    // Concerns the screen recorder only. startScreenRecord calls this once for the first state,
    // and later changes adjust the source during the recording.
    if (m_screenFile.isEmpty() || !m_screenRecorder)
        return;
    m_screenRecorder->setAudioSource(recordrules::audioSourceFor(CAppSettings::instance()->audioRecordType(), open));
}

void CRecordManager::onConnectionLost()
{
    // Only marks the break and stops nothing yet. A local screen recording does not depend on the
    // connection and is left alone.
    if (m_mode == recordrules::ServerMix || m_mode == recordrules::Cloud)
        m_interrupted = true;
}

void CRecordManager::onReconnected()
{
    if (m_mode == recordrules::ServerMix || m_mode == recordrules::Cloud) {
        // A mix is not carried on across a reconnect: the mark is lifted and the recording is
        // stopped. If none is running or pending, the stop methods return early.
        m_interrupted = false;
        slot_stopRecord();
    }
}

// ---- the mix ----

void CRecordManager::attachToMixRecord(const std::string& deviceId)
{
    if (m_exporterId.empty())
        return;
    qDebug() << "CRecordManager::attachToMixRecord" << "begin";
    // The device itself is not passed on: the new layout is read from the views, so these must
    // already show the device when this is called.
    if (!deviceId.empty())
        resetRecordLayout();
    qDebug() << "CRecordManager::attachToMixRecord" << "end";
}

void CRecordManager::detachFromMixRecord(const std::string& deviceId)
{
    if (m_exporterId.empty())
        return;
    qDebug() << "CRecordManager::detachFromMixRecord" << "begin";
    // The device is taken out of the exporter before the layout is rebuilt from the views that
    // remain.
    if (IMStreamExporter* exp = exporter())
        if (IMStreamExporter::IExporter* object = exp->getExporterObject(m_exporterId))
            object->detachDevice(deviceId);
    resetRecordLayout();
    qDebug() << "CRecordManager::detachFromMixRecord" << "end";
}

void CRecordManager::resetRecordLayout()
{
    if (m_exporterId.empty() || !m_room)
        return;
    qDebug() << "CRecordManager::resetRecordLayout" << "begin";
    CVideoPage* page = m_room->getVideoPage();
    // A shared screen forces the centre layout even if the video page is in gallery mode or
    // absent.
    if ((page && page->isCenterLayout()) || m_room->isShareScreenMode())
        buildCenterLayout();
    else
        buildGridLayout();
    qDebug() << "CRecordManager::resetRecordLayout" << "end";
}

QString CRecordManager::centerViewId() const
{
    if (!m_room)
        return QString();
    CVideoPage* page = m_room->getVideoPage();
    CVideoOneCenterLayout* centre = page ? page->centerArea() : nullptr;
    // A screen in the centre, or share mode, takes precedence over the camera in the centre view.
    // Without a screen page the id stays empty.
    if ((centre && centre->screenView()->isInUse()) || m_room->isShareScreenMode()) {
        CScreenPage* screen = m_room->getScreenPage();
        return screen ? QString::fromStdString(screen->subscribedScreenId()) : QString();
    }
    return centre ? centre->centerView()->deviceId() : QString();
}

CVideoList* CRecordManager::thumbnailTiles() const
{
    if (!m_room || !m_room->getVideoPage())
        return nullptr;
    CVideoPage* page = m_room->getVideoPage();
    // The thumbnails come from the bar in use: the floating one in full screen and share mode,
    // otherwise the strip beside the centre view.
    if (m_room->isFullScreen() || m_room->isShareScreenMode())
        return page->floatVideosBar() ? &page->floatVideosBar()->videoList() : nullptr;
    return page->centerArea() ? &page->centerArea()->strip()->videoList() : nullptr;
}

void CRecordManager::buildCenterLayout()
{
    IMStreamExporter* exp = exporter();
    if (!exp || m_exporterId.empty())
        return;
    const std::string id = centerViewId().toStdString();
    const bool thumbnails = CAppSettings::instance()->attachThumbnailToRecord();
    std::vector<recordrules::LayoutTile> tiles;
    if (thumbnails) {
        if (CVideoList* list = thumbnailTiles()) {
            qDebug() << "center view id:" << QString::fromStdString(id);
            tiles = layoutTiles(list->toList());
        }
    }
    // With thumbnails off, or without a list to read, the tiles are empty and the centre id is
    // passed on alone.
    exp->setLayout(m_exporterId, recordrules::centerLayout(id, thumbnails, tiles));
}

void CRecordManager::buildGridLayout()
{
    IMStreamExporter* exp = exporter();
    CVideoPage* page = m_room ? m_room->getVideoPage() : nullptr;
    // Only the gallery page now showing is recorded; turning the page needs another
    // resetRecordLayout for the mix to follow.
    Clayoutpage* grid = page && page->galleryLayout() ? page->galleryLayout()->currentPage() : nullptr;
    if (!exp || m_exporterId.empty() || !grid) {
        qDebug() << "record failed,get null layout";
        return;
    }
    const std::vector<recordrules::LayoutTile> tiles = layoutTiles(grid->videoList().toList());
    // Held to at least 1, because the row count divides by it.
    const int cols = qMax(1, grid->columns());
    const int shown = int(std::count_if(tiles.begin(), tiles.end(), [](const recordrules::LayoutTile& t) {
        return t.visible && !t.deviceId.empty();
    }));
    // Rounds up: 7 shown tiles in 3 columns give (7 + 2) / 3 = 3 rows, and 6 give 2. With no tile
    // shown there is still one row.
    const int rows = qMax(1, (shown + cols - 1) / cols);
    exp->setLayout(m_exporterId, recordrules::gridLayout(rows, cols, tiles));
}
