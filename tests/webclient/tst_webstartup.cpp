// Start-up of the program: the web-service thread runs and sends the update check
// to the configured site.
#include "support/testsupport.h"
#include "webstubserver.h"
#include "webstubservice.h"

#include <QFile>
#include <QProcess>
#include <QtTest>

#include <memory>

// Starts the real client program against a web service stub in this process and checks the first
// request that arrives. The stub's address is written into the settings of a test application
// directory, the client runs with that directory as its working directory, and the stub's record
// of requests then tells what was sent.
class TestWebStartup : public QObject {
    Q_OBJECT
public:
    TestWebStartup()
        : m_appDir(new orvtest::TestAppDir())
    {
    }

private:
    std::unique_ptr<orvtest::TestAppDir> m_appDir;

private slots:
    void updateCheckGoesToTheSite()
    {
        WebStubService service;
        QVERIFY(service.loadFile(QStringLiteral(ORV_SOURCE_DIR "/tools/webstub/demo-data.json")));
        WebStubServer server(&service);
        QVERIFY(server.start(QHostAddress::LocalHost, 0));

        QFile ini(m_appDir->file("custom/setting.ini"));
        QVERIFY(ini.open(QIODevice::ReadOnly));
        QByteArray settings = ini.readAll();
        ini.close();
        const int at = settings.indexOf("init_site=");
        QVERIFY(at >= 0);
        // The server took port 0, so its address is known only once it has started. Just the
        // init_site line up to its newline is replaced.
        settings.replace(at, settings.indexOf('\n', at) - at, "init_site=" + server.baseUrl().toUtf8() + "/");
        m_appDir->writeFile("custom/setting.ini", settings);

        QProcess app;
        app.setWorkingDirectory(m_appDir->path());
        app.start(orvtest::app_binary("orvmeeting"), QStringList());
        QVERIFY(app.waitForStarted());
        const bool sent = QTest::qWaitFor([&] { return !service.requests().isEmpty(); }, 20000);
        // The client is stopped before the check, because a failing QVERIFY leaves the function at
        // once.
        app.kill();
        app.waitForFinished(5000);
        QVERIFY(sent);
        const WebStubRequest request = service.requests().first();
        QCOMPARE(request.path, QString("/orv2api/v1/system/get_version"));
        const QVector<QPair<QString, QString>> items{
            {"self_version", "v3.5.1"}, {"client_type", "pc"}, {"site_id", "1"}, {"app_scheme", "wv"}};
        // Names, values and order of the parameters must all match.
        QCOMPARE(request.items, items);
    }
};

ORV_TEST_GUILESS_MAIN(TestWebStartup)
#include "tst_webstartup.moc"
