// The configuration store: fallbacks, engine options, setters, room parameters.
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "support/testsupport.h"

#include "orvsim/enginecontrol.h"

#include <QtTest>

// Feeds small ini files to the configuration store and checks what it answers, what it writes back
// and which options it hands to the simulated engine. Most tests start with loadFrom(), which
// writes the file, clears the engine and loads the store. The store and the engine are single
// instances shared by the tests, so a pointer from an earlier loadFrom() refers to the same
// object, with its newer values. Tests of saved values call load() a second time, to see what the
// file gives back.
class TestAppSettings : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

    CAppSettings* loadFrom(const QByteArray& ini)
    {
        // QSettings keeps a parsed copy until the file's size or time changes: make the
        // size differ from every earlier file of this test.
        static int written = 0;
        // The padding is an ini comment that grows by one "x" per call, so it alters the file's
        // size without adding a setting.
        m_app.writeFile("custom/setting.ini", "; " + QByteArray(++written, 'x') + "\n[setting]\n" + ini);
        // The reset has to come before the load, because the load itself hands options over; done
        // afterwards it would wipe what the tests look for.
        orvsim::EngineControl::instance().reset();
        CAppSettings* s = CAppSettings::instance();
        s->load();
        return s;
    }
    // Reads the file from disk, past the store, so a setter's change shows here once it has been
    // written out.
    QByteArray iniText() const { return m_app.readFile("custom/setting.ini"); }

private slots:
    // The single-instance check comes after the settings load: the engine options it
    // hands over must not start a thread.
    void loadingStartsNoThread()
    {
        // Linux lists one directory per thread of the process under /proc/self/task, so the number
        // of entries is the number of threads.
        auto threads = [] { return QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(); };
        const int before = threads();  // the test runner's own watchdog included
        loadFrom("subscribeQuality=3\npublishOption=2\n");
        // Shows that the load did hand an option over, from publishOption=2; without it an
        // unchanged thread count would prove nothing.
        QVERIFY(orvsim::EngineControl::instance().hasOption(5));
        QCOMPARE(threads(), before);
    }

    void emptyFileFallbacks()
    {
        CAppSettings* s = loadFrom("");
        QCOMPARE(s->getSiteId(), QString("1"));
        QCOMPARE(s->getAppScheme(), QString("wv"));
        QCOMPARE(s->getInitSite(), CAppSettings::defaultInitSite());
        const CAppSettings::CaptureFormat f = s->getCaptureFormat();
        QCOMPARE(QVector<int>({f.width, f.height, f.fps, f.fourth}), QVector<int>({640, 480, 20, 0}));
        const QString id = s->getUserId();
        // A UUID has 36 characters in its plain form and 38 with braces, so the size and the check
        // below both pin the plain form.
        QCOMPARE(id.size(), 36);
        QVERIFY(!id.contains('{'));
        // With no id in the file, a second load has nothing to read back and must make up another
        // one.
        s->load();
        QVERIFY(s->getUserId() != id);
        QVERIFY(!iniText().contains("userid"));  // the fresh id is not written back
    }

    void captureFormat_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QVector<int>>("expected");
        // Width and height count as a pair: a zero height discards the width of 1280 as well, and
        // the whole default of 640 by 480 at 20 applies.
        QTest::newRow("no height") << QByteArray("videoWidth=1280\nvideoHeight=0\n") << QVector<int>{640, 480, 20, 0};
        // A valid size is kept without a frame rate, which then stays 0; the default of 20 belongs
        // to the default size.
        QTest::newRow("no frame rate") << QByteArray("videoWidth=1280\nvideoHeight=720\n") << QVector<int>{1280, 720, 0, 0};
        QTest::newRow("all three") << QByteArray("videoWidth=320\nvideoHeight=240\nvideoFrameRate=15\n")
                                   << QVector<int>{320, 240, 15, 0};
        // Text that is no number reads as 0, which puts this row on the same path as a missing
        // width.
        QTest::newRow("text for a number") << QByteArray("videoWidth=abc\nvideoHeight=720\n")
                                           << QVector<int>{640, 480, 20, 0};
    }
    void captureFormat()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QVector<int>, expected);
        const CAppSettings::CaptureFormat f = loadFrom(ini)->getCaptureFormat();
        QCOMPARE(QVector<int>({f.width, f.height, f.fps, f.fourth}), expected);
    }

    void engineOptions_data()
    {
        QTest::addColumn<QByteArray>("ini");
        QTest::addColumn<QString>("expected");  // "id=value" in id order
        // Options 6 and 27 are handed over on every load, even from an empty file. The others
        // appear when their key holds a usable value: qualities above zero, and a publishOption of
        // 2 but not 1.
        QTest::newRow("nothing set") << QByteArray("") << "6=0 27=false";
        QTest::newRow("qualities") << QByteArray("subscribeQuality=3\npublishedQuality=2\n") << "2=2 4=3 6=0 27=false";
        QTest::newRow("zero qualities") << QByteArray("subscribeQuality=0\npublishedQuality=-1\n") << "6=0 27=false";
        QTest::newRow("publish option 1") << QByteArray("publishOption=1\n") << "6=0 27=false";
        QTest::newRow("publish option 2") << QByteArray("publishOption=2\n") << "5=true 6=0 27=false";
        QTest::newRow("codec and render") << QByteArray("videoCodec=2\nrenderusecapture=1\n") << "6=2 27=true";
    }
    void engineOptions()
    {
        QFETCH(QByteArray, ini);
        QFETCH(QString, expected);
        loadFrom(ini);
        QStringList got;
        // The joined text matches only if the engine lists its options in ascending id order.
        for (const auto& entry : orvsim::EngineControl::instance().options()) {
            const orvsim::OptionValue& v = entry.second;
            // The kind decides the spelling, so a switch handed over as the number 1 would read
            // "27=1" and fail against "27=true".
            got << QString("%1=%2").arg(entry.first).arg(
                v.kind == orvsim::OptionValue::Bool ? (v.boolValue ? "true" : "false") : QString::number(v.intValue));
        }
        QCOMPARE(got.join(' '), expected);
    }

    void settersWriteTheirKeys()
    {
        CAppSettings* s = loadFrom("");
        s->setIsAutoLogin(true);
        s->setOnlyRecordAudio(true);
        s->setRoomId("8001");
        s->setRecordType(2);
        // The two switches are stored differently, one as a number and one as a word. The file is
        // read straight after the setters, so they must have written to disk by the time they
        // return.
        QVERIFY(iniText().contains("isAutoLogin=1"));
        QVERIFY(iniText().contains("onlyRecordAudio=true"));
        // Loading again takes the values from the file, so the checks below cover the stored form
        // and not just what the setters left in memory.
        s->load();
        QVERIFY(s->isAutoLogin());
        QVERIFY(s->onlyRecordAudio());
        QCOMPARE(s->getRoomId(), QString("8001"));
        QCOMPARE(s->recordType(), 2);
    }

    void recordingFolderFallback_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<bool>("existing");
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("missing folder") << QString("/no/such/folder") << false;
        QTest::newRow("existing folder") << QDir::tempPath() << true;
    }
    void recordingFolderFallback()
    {
        QFETCH(QString, folder);
        QFETCH(bool, existing);
        // The load does not check whether the folder exists, whereas the setter does and puts the
        // default folder in place of an empty or missing one.
        CAppSettings* s = loadFrom("scRecordedFilesPath=/initial\n");
        QCOMPARE(s->recordedFilesPath(), QString("/initial"));  // taken unchanged by the load
        s->setRecordedFilesPath(folder);
        const QString expected = existing ? folder : app_dir_path() + "custom/RecordFiles";
        QCOMPARE(s->recordedFilesPath(), expected);
        // What was saved must be the folder in use after the check, not the one that was asked
        // for.
        s->load();
        QCOMPARE(s->recordedFilesPath(), expected);
    }

    void roomParameters_data()
    {
        QTest::addColumn<QString>("codec");
        QTest::addColumn<QString>("resolution");
        QTest::addColumn<bool>("force");
        QTest::addColumn<int>("expectedCodec");
        QTest::addColumn<QVector<int>>("expectedFormat");
        const QVector<int> settings{800, 600, 12, 0};
        // A forced size replaces the one from the settings, together with the room's frame rate of
        // 25. Codec names map to numbers: vp8 is 0, h264 is 1, vp9 is 2 and h265 is 3.
        QTest::newRow("h264 forced size") << "h264" << "1920*1080" << true << 1 << QVector<int>{1920, 1080, 25, 0};
        QTest::newRow("vp9 size not forced") << "vp9" << "1920*1080" << false << 2 << settings;
        // Names are matched by case, so "H264" is unknown and gets the fallback number 1, which is
        // also the number of h264.
        QTest::newRow("upper case falls back") << "H264" << "1920*1080" << false << 1 << settings;
        // Without an asterisk there is no size to take, so the earlier forced format stays
        // complete: 320 by 200 with its own frame rate of 5, not the new 25.
        QTest::newRow("vp8 no asterisk") << "vp8" << "1920" << true << 0 << QVector<int>{320, 200, 5, 0};
        // Here the asterisk is present but the width is no number. The earlier size is not kept in
        // this case, and the settings' 800 by 600 at 12 apply.
        QTest::newRow("h265 unreadable size") << "h265" << "abc*1080" << true << 3 << settings;
    }
    void roomParameters()
    {
        QFETCH(QString, codec);
        QFETCH(QString, resolution);
        QFETCH(bool, force);
        QFETCH(int, expectedCodec);
        QFETCH(QVector<int>, expectedFormat);
        CAppSettings* s = loadFrom("videoWidth=800\nvideoHeight=600\nvideoFrameRate=12\n");
        ParamInfo earlier;  // leaves a size behind that "no asterisk" must keep
        earlier.resolution = "320*200";
        earlier.force_used = true;
        earlier.frame_rate = 5;
        s->updateParams(earlier);
        ParamInfo p;
        p.video_codec = codec;
        p.resolution = resolution;
        p.force_used = force;
        p.frame_rate = 25;
        p.audio_codec = "opus";
        s->updateParams(p);
        QCOMPARE(s->getVideoCodec(), expectedCodec);
        // The room's codec must reach the engine as well as the store; option 6 is the one that
        // the load fills from videoCodec.
        QCOMPARE(orvsim::EngineControl::instance().option(6).intValue, expectedCodec);
        QCOMPARE(s->getAudioCodec(), std::string("opus"));
        const CAppSettings::CaptureFormat f = s->getCaptureFormat();
        QCOMPARE(QVector<int>({f.width, f.height, f.fps, f.fourth}), expectedFormat);
        // The text is kept as received, even where it was not forced or could not be read.
        QCOMPARE(s->getRoomParams().resolution, resolution);
    }

    void qualities()
    {
        CAppSettings* s = loadFrom("minVideoBitrate=100\nmaxVideoBitrate=900\n");
        // The bitrates of the file appear as the bandwidth limits of the room parameters before
        // any room has sent its own.
        QCOMPARE(s->getRoomParams().min_bandwidth, 100);
        QCOMPARE(s->getRoomParams().max_bandwidth, 900);
        ParamInfo a;
        a.videoquality_thumbnail = "high";
        a.videoquality_gallery = "mid";
        a.videoquality_center = "low";
        s->updateParams(a);
        // The names map to 4 for high, 2 for mid and 1 for low; an unknown name such as "ultra"
        // below gets 1, the same as low.
        QCOMPARE(s->getThumbnailQuality(), 4);
        QCOMPARE(s->getGalleryQuality(), 2);
        QCOMPARE(s->getCenterQuality(), 1);
        ParamInfo b;
        b.videoquality_thumbnail = "ultra";
        b.videoquality_gallery = "high";
        s->updateParams(b);
        QCOMPARE(s->getThumbnailQuality(), 1);
        QCOMPARE(s->getGalleryQuality(), 4);
        QCOMPARE(s->getRoomParams().min_bandwidth, 0);  // replaced as a whole
    }

    void engineErrorText()
    {
        QCOMPARE(CAppSettings::instance()->engineErrorText("启动失败", 1014),
                 QString::fromUtf8("启动失败 错误码：1014 错误信息：网络不可达"));
        // An unknown code still shows its number, with nothing after the last label.
        QCOMPARE(CAppSettings::instance()->engineErrorText("x", 4242), QString::fromUtf8("x 错误码：4242 错误信息："));
    }

    void shippedFileHoldsNoSecrets()
    {
        // The file is read from the source tree rather than from the test's application folder,
        // where loadFrom() puts its own. The search covers the raw text, so a key that is
        // commented out or has no value fails too.
        QFile f(QStringLiteral(ORV_SOURCE_DIR "/custom/setting.ini"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        for (const char* key : {"accessKey", "secretKey", "outgoingPass"})
            QVERIFY2(!text.contains(key), key);
    }
};

ORV_TEST_GUILESS_MAIN(TestAppSettings)
#include "tst_cappsettings.moc"
