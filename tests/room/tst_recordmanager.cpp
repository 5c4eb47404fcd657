// The recording controller in a joined room on a private X screen: local screen
// recording into an MP4, server mix recording into a ".qsf" file after the shown
// tiles, cloud recording whose start the engine reports later, pause and restore,
// the connection loss and the refused paths.
#include "roomtestkit.h"

#include "orvmedia/media.h"
#include "room/crecordmanager.h"
#include "room/frametoolbar.h"
#include "room/recordtoolbar.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsdlg.h"
#include "video/cvideopage.h"
#include "video/cvideoview.h"
#include "support/connectionguard.h"
#include "support/xvfb.h"

#include "orv/imstreamexporter.h"
#include "orvsim/roomcontrol.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QToolButton>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace kovi::orv;
using orvsim::RoomControl;
using roomtest::joined_frame;

namespace {

const char* const kRoom = "8010077";

// Only r1 gets blue; any other device id gets yellow. The two differ strongly in every channel, so
// the tolerance in near() cannot confuse one tile with the other.
QColor colour_of(const std::string& deviceId)
{
    return deviceId == "r1/camera" ? QColor(40, 120, 200) : QColor(220, 180, 30);
}

// Compares each channel on its own with a strict limit: a difference of 19 passes, 20 fails. The
// slack is needed because the colours are read back from a decoded video picture, not from the
// image that was set.
bool near(const QColor& a, const QColor& b)
{
    return std::abs(a.red() - b.red()) < 20 && std::abs(a.green() - b.green()) < 20 &&
           std::abs(a.blue() - b.blue()) < 20;
}

// Returns a snapshot of the newest exporter of the room, not a live view. Tests must call it again
// after each action to see a changed layout or state. With no exporter it yields a
// default-constructed value, so callers can read fields without a check.
orvsim::ExporterInfo last_exporter()
{
    const std::vector<orvsim::ExporterInfo> all = RoomControl::instance().exporters(kRoom);
    return all.empty() ? orvsim::ExporterInfo() : all.back();
}

}  // namespace

class TestRecordManager : public QObject {
    Q_OBJECT
private slots:
    // The settings object is shared by the whole process, so the values that single tests change
    // are put back here. Type 1 is the local mix; tests for the screen (0) or the cloud (2) set
    // theirs before they join.
    void init()
    {
        m_fixture.beforeTest();
        CAppSettings* s = CAppSettings::instance();
        s->setRecordType(1);
        s->setAudioRecordType(1);
        s->setOnlyRecordAudio(false);
        s->setAttachThumbnailToRecord(false);
        s->setRecordedFilesPath(QString());
    }
    void cleanup() { m_fixture.afterTest(); }

    void mixRecordingWritesTheShownTiles();
    void pauseRestoreAndConnectionLoss();
    void refusedPathsAndStarts_data();
    void refusedPathsAndStarts();
    void cloudRecordingShowsOnlyOnCompletion();
    void failedCloudCompletionStopsTheExporter();
    void lateCompletionAfterTheRoomIsGone();
    void screenRecordingWritesAnMp4();
    void microphoneRuleFollowsTheMicrophone();
    void aFullDiskStopsTheMixRecording();

private:
    // Gives the fixture the frame and waits until the window is really exposed, because
    // isVisible() on the toolbars is true only when their parents are shown too. It returns null
    // on any failure, so each caller checks the pointer before using it.
    RoomWindow* joinedRoom()
    {
        CWndManger* frame = m_fixture.keep(joined_frame(kRoom, "u-host", true));
        if (!frame)
            return nullptr;
        frame->show();
        if (!QTest::qWaitForWindowExposed(frame))
            return nullptr;
        return frame->roomWindow();
    }
    void addCameras(RoomWindow* room)
    {
        // The picture is set before the user joins, so the camera already has its flat colour when
        // the tile first asks for it.
        for (const char* id : {"r1", "r2"}) {
            const std::string device = std::string(id) + "/camera";
            QImage picture(320, 240, QImage::Format_RGB32);
            picture.fill(colour_of(device));
            RoomControl::instance().setStreamPicture(device, picture);
            RoomControl::instance().addRemoteUser(kRoom, roomtest::remote_user(id, id, true));
        }
        // The tile appears some time after the user was added, so the check is repeated. The first
        // half guards the second, as the tile pointer is null until then.
        QTRY_VERIFY(roomtest::visible_tile(room, "r1/camera") && roomtest::visible_tile(room, "r1/camera")->isInUse());
    }
    // Each step may be missing, and then the result is an empty string. A test comparing the tip
    // then fails with a readable mismatch instead of crashing.
    static QString topTip(RoomWindow* room)
    {
        CTipsDlg* tips = room->GetSelfMgr() ? room->GetSelfMgr()->topTipsDialog() : nullptr;
        QLabel* label = tips ? tips->findChild<QLabel*>("label_msg") : nullptr;
        return label ? label->text() : QString();
    }

    roomtest::RoomFixture m_fixture;
};

void TestRecordManager::mixRecordingWritesTheShownTiles()
{
    RoomWindow* room = joinedRoom();
    QVERIFY(room);
    addCameras(room);
    CRecordManager* rec = room->getRecordManager();
    room->getFrameToolbar()->startRecordButton()->click();
    QVERIFY(rec->isRecording());
    QCOMPARE(roomtest::toast_text(room), QString::fromUtf8("开始课程录制"));
    QVERIFY(room->getRecordToolbar()->isVisible());

    // This copy is kept to the end of the test: its target names the first file, which is read
    // back later and compared with the second recording's file.
    const orvsim::ExporterInfo info = last_exporter();
    QVERIFY(info.file);
    // The mixed picture is about 1.01 times the 640x480 video, with the fraction cut off: 646.4
    // becomes 646 and 484.8 becomes 484. Thumbnails are off in init(); with them the picture would
    // be 777 wide.
    QCOMPARE(info.options.width, 646);
    QCOMPARE(info.options.height, 484);
    const QString folder = rec->getRecordPath();
    QVERIFY2(QFileInfo(folder).fileName().startsWith(QString("MIX_") + kRoom + "_"), qPrintable(folder));
    QCOMPARE(QFileInfo(folder).path(), CAppSettings::defaultRecordedFilesPath());
    // In Qt's permission bits the two high digits are owner and current user, the two low ones
    // group and others. The value 0x7700 therefore means full access for the owner and none for
    // anybody else.
    QCOMPARE(QFileInfo(folder).permissions() & 0x7777, QFileDevice::Permissions(0x7700));
    QCOMPARE(QFileInfo(QString::fromStdString(info.target)).path(), folder);
    QVERIFY(QString::fromStdString(info.target).endsWith(".qsf"));
    // The speaker layout without thumbnails: the centre's stream over the picture.
    QVERIFY(room->getVideoPage()->isCenterLayout());
    QCOMPARE(int(info.layout.size()), 1);
    QCOMPARE(QString::fromStdString(info.layout[0].deviceId), rec->centerViewId());
    QCOMPARE(info.layout[0].deviceId, std::string("r1/camera"));
    // Regions are fractions of the mixed picture, not pixels: 0.99009901 of the untruncated width
    // 646.4 is the 640 pixels of the video.
    QCOMPARE(info.layout[0].width, 0.99009901f);

    // The gallery: every shown tile with a stream gets a cell, row by row.
    room->getVideoPage()->switchVideoLayout(false, true);
    QVERIFY(!room->getVideoPage()->isCenterLayout());
    // The exporter gets its new layout some time after the switch, so the test polls. Each try
    // takes a fresh snapshot.
    QTRY_VERIFY(last_exporter().layout.size() == 2);
    std::vector<std::string> ids;
    for (const MixRegion& r : last_exporter().layout) {
        ids.push_back(r.deviceId);
        QVERIFY(r.x >= 0 && r.y >= 0 && r.x + r.width <= 1 && r.y + r.height <= 1);
    }
    // Sorting makes the comparison independent of the order in which the tiles were placed. Only
    // the set of devices matters here.
    std::sort(ids.begin(), ids.end());
    QCOMPARE(ids, (std::vector<std::string>{"r1/camera", "r2/camera"}));

    // Gives the recording time to write pictures in the gallery layout. The check below uses the
    // last decoded picture and expects both tiles in it.
    QTest::qWait(1200);
    room->getFrameToolbar()->stopRecordButton()->click();
    QVERIFY(!rec->isRecording());
    QCOMPARE(topTip(room), QString::fromUtf8("课程结束后，录制文件将转成MP4格式"));
    QVERIFY(!room->getRecordToolbar()->isVisible());
    QVERIFY(last_exporter().stopped);
    QCOMPARE(rec->getRecordPath(), folder);  // the folder outlives the recording

    // A grab of each region shows its tile's picture.
    orvmedia::MediaReader reader;
    QVERIFY2(reader.open(info.target), reader.error().c_str());
    QImage last;
    for (orvmedia::MediaReader::Item item; (item = reader.next()) != orvmedia::MediaReader::End;) {
        QVERIFY(item != orvmedia::MediaReader::Failed);
        if (item == orvmedia::MediaReader::Video) {
            const orvmedia::Picture& p = reader.picture();
            // A QImage built over foreign memory does not own it, and the reader may reuse its
            // buffer for the next item. The deep copy keeps the picture valid after the loop.
            last = QImage(p.data[0], p.width, p.height, p.stride[0], QImage::Format_RGB32).copy();
        }
    }
    QVERIFY(!last.isNull());
    QCOMPARE(last.size(), QSize(646, 484));
    for (const MixRegion& r : last_exporter().layout) {
        // Turns the fractions into the pixel at the middle of the region, far from borders where
        // scaling blends colours. For example, x 0.005 and width 0.4925 give 0.25125 * 646, which
        // is column 162.
        const QPoint centre(int((r.x + r.width / 2) * last.width()), int((r.y + r.height / 2) * last.height()));
        QVERIFY2(near(last.pixelColor(centre), colour_of(r.deviceId)),
                 qPrintable(QString::fromStdString(r.deviceId) + " " + last.pixelColor(centre).name()));
    }

    // A second recording of the stay goes into the same folder.
    room->getFrameToolbar()->startRecordButton()->click();
    QVERIFY(rec->isRecording());
    QCOMPARE(QFileInfo(QString::fromStdString(last_exporter().target)).path(), folder);
    // The folder is shared, but the file must be new, or the second recording would overwrite the
    // first.
    QVERIFY(last_exporter().target != info.target);
    room->getFrameToolbar()->stopRecordButton()->click();
}

void TestRecordManager::pauseRestoreAndConnectionLoss()
{
    RoomWindow* room = joinedRoom();
    QVERIFY(room);
    CRecordManager* rec = room->getRecordManager();
    room->getFrameToolbar()->startRecordButton()->click();
    QVERIFY(rec->isRecording());
    room->getRecordToolbar()->pauseButton()->click();
    QVERIFY(last_exporter().paused);
    room->getRecordToolbar()->restoreButton()->click();
    QVERIFY(!last_exporter().paused);
    QVERIFY(last_exporter().running);

    // The loss is reported to the manager directly, without breaking the simulated connection.
    // From here a pause still works but a restore must not, and the recording counts as running
    // until the reconnection, which ends it instead of resuming it.
    rec->onConnectionLost();
    room->getRecordToolbar()->pauseButton()->click();
    room->getRecordToolbar()->restoreButton()->click();  // while interrupted: stays paused
    QVERIFY(last_exporter().paused);
    QVERIFY(rec->isRecording());
    rec->onReconnected();
    QVERIFY(!rec->isRecording());
    QVERIFY(last_exporter().stopped);
    QCOMPARE(topTip(room), QString::fromUtf8("课程结束后，录制文件将转成MP4格式"));
    // A stop while idle changes nothing.
    const int exporters = int(RoomControl::instance().exporters(kRoom).size());
    rec->slot_stopRecord();
    room->getRecordToolbar()->restoreButton()->click();
    QCOMPARE(int(RoomControl::instance().exporters(kRoom).size()), exporters);
}

void TestRecordManager::refusedPathsAndStarts_data()
{
    QTest::addColumn<QString>("folder");  // under the application directory; empty: default
    QTest::addColumn<QString>("failOperation");
    QTest::addColumn<QString>("tip");
    // Tells whether the manager still names a folder after the refusal. The path check comes
    // before any folder is chosen, so the first row expects none; a refused addUser comes after
    // that, so the second row expects the folder to remain.
    QTest::addColumn<bool>("folderKept");
    QTest::newRow("chinese folder") << QString::fromUtf8("录像") << QString() << QString::fromUtf8("录制文件保存路径不能包含中文字符")
                                    << false;
    QTest::newRow("start refused") << QString() << "IMStreamExporter::addUser" << QString::fromUtf8("课程录制失败")
                                   << true;
}

void TestRecordManager::refusedPathsAndStarts()
{
    QFETCH(QString, folder);
    QFETCH(QString, failOperation);
    QFETCH(QString, tip);
    QFETCH(bool, folderKept);
    if (!folder.isEmpty()) {
        const QString path = app_dir_path() + folder;
        QVERIFY(QDir().mkpath(path));
        CAppSettings::instance()->setRecordedFilesPath(path);
    }
    RoomWindow* room = joinedRoom();
    QVERIFY(room);
    if (!failOperation.isEmpty()) {
        orvsim::ResultScript refuse;
        // The error is returned by the call itself, unlike the deferred result in the cloud tests.
        // The start must therefore have failed by the time click() returns, and the checks below
        // need no waiting.
        refuse.immediate = kErrInvalidArgument;
        RoomControl::instance().scriptResult(failOperation.toStdString(), refuse);
    }
    CRecordManager* rec = room->getRecordManager();
    room->getFrameToolbar()->startRecordButton()->click();
    QVERIFY(!rec->isRecording());
    QCOMPARE(roomtest::toast_text(room), tip);
    QVERIFY(!room->getRecordToolbar()->isVisible());
    // isVisibleTo() asks whether the button would show if its toolbar did, so the check does not
    // depend on the toolbar's own state at that moment.
    QVERIFY(room->getFrameToolbar()->startRecordButton()->isVisibleTo(room->getFrameToolbar()));
    QCOMPARE(!rec->getRecordPath().isEmpty(), folderKept);
    // An exporter may have been created before the refusal, but none may be left running. The loop
    // also holds when there is none at all.
    for (const orvsim::ExporterInfo& e : RoomControl::instance().exporters(kRoom))
        QVERIFY(!e.running);
}

void TestRecordManager::cloudRecordingShowsOnlyOnCompletion()
{
    CAppSettings::instance()->setRecordType(2);
    RoomWindow* room = joinedRoom();
    QVERIFY(room);
    orvsim::ResultScript later;
    // Holds back the engine's answer long enough to check the time in between: the mode is already
    // 2 and the exporter exists, but nothing shows a recording and the room's shared data has no
    // entry yet.
    later.delayMs = 300;
    RoomControl::instance().scriptResult("IMStreamExporter::createStreamExporter", later);
    CRecordManager* rec = room->getRecordManager();
    room->getFrameToolbar()->startRecordButton()->click();
    QCOMPARE(rec->mode(), 2);
    QVERIFY(!rec->isRecording());
    QVERIFY(!room->getRecordToolbar()->isVisible());
    QVERIFY(!RoomControl::instance().appData(kRoom).count("meeting_serverRecord"));
    QVERIFY(!last_exporter().file);
    QCOMPARE(last_exporter().target, CAppSettings::instance()->cloudRecordUrl().toStdString());

    QTRY_VERIFY(rec->isRecording());
    QVERIFY(room->getRecordToolbar()->isVisible());
    QCOMPARE(roomtest::toast_text(room), QString::fromUtf8("开始云端录制"));
    // The shared data is updated on its own schedule, after the manager has changed state, so both
    // "true" and the later "false" are polled for.
    QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_serverRecord"], std::string("true"));
    QVERIFY(last_exporter().running);

    room->getFrameToolbar()->stopRecordButton()->click();
    QVERIFY(!rec->isRecording());
    QVERIFY(last_exporter().stopped);
    QTRY_COMPARE(RoomControl::instance().appData(kRoom)["meeting_serverRecord"], std::string("false"));
    QVERIFY(rec->getRecordPath().isEmpty());  // nothing to convert
}

void TestRecordManager::failedCloudCompletionStopsTheExporter()
{
    // init() leaves the record type at 1, the local mix. The cloud tip expected below shows that
    // this flag wins over the setting.
    CAppSettings::instance()->getRoomParams().is_cloud_record = true;  // the room's parameters decide
    RoomWindow* room = joinedRoom();
    QVERIFY(room);
    orvsim::ResultScript fails;
    // The call is accepted and the error comes only with the later completion, so the failure tip
    // has to be waited for.
    fails.deferred = kErrInvalidArgument;
    RoomControl::instance().scriptResult("IMStreamExporter::createStreamExporter", fails);
    room->getFrameToolbar()->startRecordButton()->click();
    QTRY_COMPARE(roomtest::toast_text(room), QString::fromUtf8("云端录制失败"));
    QVERIFY(!room->getRecordManager()->isRecording());
    QVERIFY(last_exporter().stopped || !last_exporter().running);
    // Exactly one exporter means that a failed start is not retried and does not fall back to a
    // local recording.
    QCOMPARE(RoomControl::instance().exporters(kRoom).size(), size_t(1));
    QVERIFY(!RoomControl::instance().appData(kRoom).count("meeting_serverRecord"));
}

void TestRecordManager::lateCompletionAfterTheRoomIsGone()
{
    CAppSettings::instance()->setRecordType(2);
    // The frame is not handed to the fixture, because the test deletes it itself while the start
    // is still pending.
    CWndManger* frame = joined_frame(kRoom, "u-host", true);
    QVERIFY(frame);
    orvsim::ResultScript later;
    later.delayMs = 300;
    RoomControl::instance().scriptResult("IMStreamExporter::createStreamExporter", later);
    frame->roomWindow()->getFrameToolbar()->startRecordButton()->click();
    delete frame;
    // Twice the scripted delay, so the completion falls due while the test is still watching. It
    // must neither touch the deleted window nor publish the recording flag.
    QTest::qWait(600);  // the completion's time passes with nobody to tell
    QVERIFY(!RoomControl::instance().appData(kRoom).count("meeting_serverRecord"));
}

void TestRecordManager::screenRecordingWritesAnMp4()
{
    CAppSettings::instance()->setRecordType(0);
    RoomWindow* room = joinedRoom();
    QVERIFY(room);
    CRecordManager* rec = room->getRecordManager();
    QElapsedTimer timer;
    // Started before the click and read after the stop, so the measured time encloses the
    // recording and can be compared with the file's duration.
    timer.start();
    room->getFrameToolbar()->startRecordButton()->click();
    QVERIFY(rec->isRecording());
    QCOMPARE(roomtest::toast_text(room), QString::fromUtf8("开始屏幕录制"));
    // The path is copied while the recording runs, since after a stop the manager no longer names
    // a file.
    const QString path = rec->screenFilePath();
    QVERIFY2(path.endsWith("_all.mp4"), qPrintable(path));
    QVERIFY(QFileInfo(path).path().endsWith(QString("/SCR_") + kRoom + QDate::currentDate().toString("_yyyy-MM-dd")));
    const orvsim::ScreenRecorderInfo started = RoomControl::instance().screenRecorders().back();
    QCOMPARE(started.screen.id, std::string("screen-0"));
    // The expected bitrate equals 640 * 480 * 8, so it depends on the size of the private screen
    // set up in main().
    QCOMPARE(started.bitrate, 2457600);
    QCOMPARE(started.frameRate, 15);
    room->getFrameToolbar()->startRecordButton()->click();  // a second start while one runs: nothing
    QCOMPARE(rec->screenFilePath(), path);
    QTest::qWait(2000);
    room->getFrameToolbar()->stopRecordButton()->click();
    const double seconds = timer.elapsed() / 1000.0;
    QVERIFY(!rec->isRecording());
    QCOMPARE(topTip(room), QString::fromUtf8("录像文件已保存"));

    orvmedia::MediaReader reader;
    QVERIFY2(reader.open(path.toStdString()), reader.error().c_str());
    const orvmedia::MediaInfo info = reader.info();
    QCOMPARE(info.width, 640);
    QCOMPARE(info.height, 480);
    // Half a second of slack covers starting and stopping the recorder, which the timer counts
    // too.
    QVERIFY2(std::abs(info.duration - seconds) <= 0.5, std::to_string(info.duration).c_str());
    int frames = 0;
    for (orvmedia::MediaReader::Item item; (item = reader.next()) != orvmedia::MediaReader::End;) {
        QVERIFY(item != orvmedia::MediaReader::Failed);
        if (item == orvmedia::MediaReader::Video)
            ++frames;
    }
    // Checks the real frame rate against the file's own duration: a file of 2.0 seconds must hold
    // between 28 and 32 pictures.
    QVERIFY2(std::abs(frames - info.duration * 15) <= 2.0, std::to_string(frames).c_str());
}

void TestRecordManager::microphoneRuleFollowsTheMicrophone()
{
    CAppSettings::instance()->setRecordType(0);
    CAppSettings::instance()->setOnlyRecordAudio(true);
    RoomWindow* room = joinedRoom();
    QVERIFY(room);
    CRecordManager* rec = room->getRecordManager();
    room->getFrameToolbar()->startRecordButton()->click();
    QVERIFY(rec->isRecording());
    QVERIFY(rec->screenFilePath().endsWith("_all.mp3"));
    QCOMPARE(RoomControl::instance().screenRecorders().back().screen.id, std::string());
    // init() chose audio kind 1. With the microphone open that is passed on as source 1, with it
    // closed as 3. The running recorder must follow each change, so the same entry is read again
    // after every call.
    QCOMPARE(RoomControl::instance().screenRecorders().back().audioSource, 3);  // microphone closed
    rec->onMicrophoneChanged(true);
    QCOMPARE(RoomControl::instance().screenRecorders().back().audioSource, 1);
    rec->onMicrophoneChanged(false);
    QCOMPARE(RoomControl::instance().screenRecorders().back().audioSource, 3);
    room->getFrameToolbar()->stopRecordButton()->click();
    // After the stop the path has no file name part any more.
    QVERIFY(QFileInfo(rec->screenFilePath()).fileName().isEmpty());
}

// The disk fills while a mix records: the failure tip comes at once and the
// recording stops, keeping what it wrote.
void TestRecordManager::aFullDiskStopsTheMixRecording()
{
    RoomWindow* room = joinedRoom();
    QVERIFY(room);
    addCameras(room);
    CRecordManager* rec = room->getRecordManager();
    QString target;
    {
        // Every file this process writes is refused past 96 KiB, as on a full disk.
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit old;
        QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
        rlimit limit = old;
        // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged
        // process can raise the soft one again afterwards.
        limit.rlim_cur = 96 * 1024;
        QCOMPARE(::setrlimit(RLIMIT_FSIZE, &limit), 0);
        // A failing check returns from the test function at once. The destructor lifts the limit
        // on that way out too, so later tests and their output are not cut short.
        struct Restore {
            rlimit old;
            ~Restore() { ::setrlimit(RLIMIT_FSIZE, &old); }
        } restore{old};
        room->getFrameToolbar()->startRecordButton()->click();
        QVERIFY(rec->isRecording());
        target = QString::fromStdString(last_exporter().target);
        // Nobody clicks stop here: the recording has to end by itself once its data passes 96 KiB.
        // How soon that is depends on the encoder, hence the long timeout.
        QTRY_VERIFY_WITH_TIMEOUT(!rec->isRecording(), 20000);
        QVERIFY(QFileInfo(target).size() <= 96 * 1024);
    }
    QCOMPARE(roomtest::toast_text(room), QString::fromUtf8("课程录制文件保存失败"));
    QVERIFY(!room->getRecordToolbar()->isVisible());
    QVERIFY(last_exporter().stopped);
    orvmedia::MediaReader reader;
    // A truncated recording must still open and hold at least one picture, so the part written
    // before the failure is not lost.
    QVERIFY2(reader.open(target.toStdString()), reader.error().c_str());
    int frames = 0;
    for (orvmedia::MediaReader::Item item; (item = reader.next()) != orvmedia::MediaReader::End;)
        frames += item == orvmedia::MediaReader::Video ? 1 : 0;
    QVERIFY(frames > 0);
}

int main(int argc, char** argv)
{
    // The server must be up before QApplication, which connects to a display when it is built.
    // Being declared first, it is also destroyed last and outlives the application. Its size is
    // the 640x480 that the screen recording test expects.
    orvtest::Xvfb x("640x480x24");
    if (!x.ok()) {
        qCritical("Xvfb did not start");
        return 1;
    }
    // Nothing here draws with OpenGL; without the GLX integration no GL driver is
    // loaded (the driver keeps an allocation past its unloading).
    qputenv("QT_XCB_GL_INTEGRATION", "none");
    QApplication app(argc, argv);
    TestRecordManager test;
    return orvtest::exec_guarded(&test, argc, argv);
}

#include "tst_recordmanager.moc"
