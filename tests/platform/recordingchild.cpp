// A program that records until it is killed: a room's mix into <folder>/mix.qsf and
// the screen into <folder>/screen.mp4. Prints "recording" once both run.
#include "engineclient.h"
#include "orv/imstreamexporter.h"
#include "orv/iorvscreenrecorder.h"

#include <QDir>
#include <QGuiApplication>
#include <QTimer>

#include <cstdio>

using namespace kovi::orv;

// Joins room 703 as one client, adds a simulated remote user with camera and microphone on, then
// starts the room exporter and, after it, the screen recorder. A step whose failure is checked
// ends the process with its own exit code, from 2 for a missing folder argument to 7 for a
// recorder that does not start. After that the event loop runs with no call here that stops either
// recording.
int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    auto& control = orvsim::RoomControl::instance();
    enginetest::Client a("703");
    if (!a.joinNow("a"))
        return 3;
    IRoom* room = a.room;
    orvsim::RemoteUser r;
    r.userId = "r1";
    r.name = "Rita";
    r.cameraPublished = true;
    r.microphoneOpen = true;
    control.addRemoteUser("703", r);

    IMStreamExporter* exp = IMStreamExporter::getExporter(room);
    ExporterOptions options;
    options.width = 320;
    options.height = 240;
    std::string id;
    if (exp->createFileExporter(id, folder.filePath("mix.qsf").toStdString(), &options) != kOk)
        return 4;
    MixRegion region;
    region.deviceId = "r1/camera";
    region.width = region.height = 1;
    exp->setLayout(id, {region});
    if (exp->addUser(id, kovi::ORV_userId_allUser) != kOk)
        return 5;

    IORVScreenRecorder* rec = IORVScreenRecorder::create();
    std::vector<ScreenWindow> screens;
    rec->getScreens(screens);
    if (screens.empty())
        return 6;
    rec->setScreen(screens.front());
    rec->setFilePath(folder.filePath("screen.mp4").toStdString());
    rec->setFrameRate(15);
    rec->setAudioSource(2);
    if (rec->start() != kOk)
        return 7;
    std::printf("recording\n");
    // The event loop follows, so a line left in the buffer of a piped stdout would not reach its
    // reader.
    std::fflush(stdout);
    return app.exec();
}
