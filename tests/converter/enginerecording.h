// A mix recording made by the meeting engine's file exporter, for the converter's
// tests: one participant's camera over the whole picture, with its microphone open.
#pragma once

#include "orv/imstreamexporter.h"
#include "platform/engineclient.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QtTest>

namespace convtest {

// Records for about ms milliseconds into path; the number of pictures written
// (0 on failure).
inline std::int64_t engine_recording(const QString& path, int ms, int width = 646, int height = 484)
{
    using namespace kovi::orv;
    auto& control = orvsim::RoomControl::instance();
    QImage picture(320, 180, QImage::Format_RGB32);
    picture.fill(QColor(40, 120, 200));
    control.setStreamPicture("r1/camera", picture);
    std::int64_t frames = 0;
    {
        enginetest::Client a("790");
        if (!a.joinNow("a"))
            return 0;
        orvsim::RemoteUser r;
        r.userId = "r1";
        r.name = "Rita";
        r.cameraPublished = true;
        r.microphoneOpen = true;
        control.addRemoteUser("790", r);
        IMStreamExporter* exp = IMStreamExporter::getExporter(a.room);
        ExporterOptions options;
        options.width = width;
        options.height = height;
        std::string id;
        if (exp->createFileExporter(id, path.toStdString(), &options) != kOk)
            return 0;
        MixRegion region;
        region.deviceId = "r1/camera";
        region.x = region.y = 0.005f;
        region.width = region.height = 0.99f;
        exp->setLayout(id, {region});
        if (exp->addUser(id, kovi::ORV_userId_allUser) != kOk)
            return 0;
        QTest::qWait(ms);
        if (exp->stop(id) != kOk)
            return 0;
        frames = control.exporters("790").front().frames;
    }
    control.reset();
    return frames;
}

}  // namespace convtest
