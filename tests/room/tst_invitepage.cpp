// The invitation window against the web-service stand-in and the engine layer: the
// join link and its QR code, the copies to the clipboard, the sizes of the four
// room set-ups, protocol types and the merged device search, and invitations with
// their answers, arrivals, timeouts and the clearing of the result list.
#include "qrreader.h"
#include "roomtestkit.h"

#include "room/cinvitepage.h"
#include "room/cinviterepitem.h"
#include "room/qcheckboxex.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"
#include "shell/ctipsmsg.h"
#include "support/connectionguard.h"
#include "webclient/httpsender.h"
#include "webclient/replyrecords.h"
#include "webtestkit.h"
#include "webstubserver.h"
#include "webstubservice.h"

#include "orvsim/roomcontrol.h"

#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QCryptographicHash>
#include <QFile>
#include <QGridLayout>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextDocument>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <memory>

#include <sys/stat.h>

namespace {

const char* const kRoom = "800001";  // a room of the stand-in's demo data
// These paths carry no query, because received() compares them with the request's path alone and
// looks at the query items separately.
const char* const kDevicesPath = "/orv2api/v1/device/search_outgoing_devices";
const char* const kInvitePath = "/orv2api/v1/device/invite_outgoing_device";

// Hashes the UTF-8 bytes and gives 32 lower-case hex digits, the form the join link carries. The
// encoding matters for a password such as 口令9, whose bytes would differ under another one.
QString md5(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Md5).toHex());
}

// Finds a child widget at any depth by its object name and type. A missing one ends the whole run
// through qFatal, so callers may use the result without a null check.
template <class T>
T* part(QWidget* page, const char* name)
{
    T* widget = page->findChild<T*>(QLatin1String(name));
    if (!widget)
        qFatal("no %s in the invite page", name);
    return widget;
}

// Where the copy row stands in the page's vertical layout.
int copyRowIndex(CinvitePage* page)
{
    auto* layout = part<QWidget>(page, "widget")->findChild<QVBoxLayout*>("verticalLayout");
    QWidget* button = part<QPushButton>(page, "pushButton_cp_url");
    // Only nested layouts can be the copy row. For a widget or a spacer layout() gives null and
    // the entry is skipped, though it still counts in the index returned.
    for (int i = 0; i < layout->count(); ++i) {
        if (QLayout* row = layout->itemAt(i)->layout(); row && row->indexOf(button) >= 0)
            return i;
    }
    // No row of the layout holds the button; -1 matches none of the expected positions.
    return -1;
}

// The cast is unchecked, so the list may hold nothing but CInviteRepItem entries. The list widget
// owns them: a pointer taken from here is good only until the list is cleared.
QList<CInviteRepItem*> resultLines(CinvitePage* page)
{
    QList<CInviteRepItem*> lines;
    auto* list = part<QListWidget>(page, "list_invite_result");
    for (int i = 0; i < list->count(); ++i)
        lines << static_cast<CInviteRepItem*>(list->item(i));
    return lines;
}

// The first result line of a device.
CInviteRepItem* lineOf(CinvitePage* page, const QString& deviceId)
{
    for (CInviteRepItem* line : resultLines(page))
        if (line->deviceId() == deviceId)
            return line;
    return nullptr;
}

// Gives null both for an empty cell and for one holding some other widget, so tests also use it to
// show that a cell is empty.
QCheckBoxEx* cell(CinvitePage* page, int row, int column)
{
    return qobject_cast<QCheckBoxEx*>(part<QTableWidget>(page, "tableWidget")->cellWidget(row, column));
}

// Devices fill the table two to a row, so both columns of each row are searched. Null means that
// the last search did not bring the device.
QCheckBoxEx* deviceBox(CinvitePage* page, const QString& id)
{
    auto* table = part<QTableWidget>(page, "tableWidget");
    for (int row = 0; row < table->rowCount(); ++row)
        for (int column = 0; column < 2; ++column)
            if (QCheckBoxEx* box = cell(page, row, column); box && box->deviceId == id)
                return box;
    return nullptr;
}

// The type boxes have no names to look them up by, so they are told apart by their text. Null
// comes back while the types have not arrived.
QCheckBoxEx* typeBox(CinvitePage* page, const QString& name)
{
    for (QCheckBoxEx* box : part<QWidget>(page, "layoutWidget_7")->findChildren<QCheckBoxEx*>())
        if (box->text() == name)
            return box;
    return nullptr;
}

// Builds an answer by hand, for the tests that deliver one at a moment of their choosing. No
// message is set, only the code and the device.
InviteDevRespond refusal(const QString& deviceId, int ret)
{
    InviteDevRespond r;
    r.ret = ret;
    r.device_id = deviceId;
    return r;
}

}  // namespace

// The invitation page runs against two partners at once: a small HTTP server on the local host
// that answers and records its web requests, and the simulated engine that carries the room. Tests
// click the page's buttons, wait for the answers, and compare the page with the requests the
// server received. The web client works on a thread of its own, so results of a request are waited
// for.
class TestInvitePage : public QObject {
    Q_OBJECT
public:
    // The fixture's settings need the server's address, so the server is started while the
    // fixture's argument is being worked out.
    TestInvitePage() : m_fixture(startStandIn()) {}

private:
    // The order of these members matters. startStandIn() uses the service and the server while
    // m_fixture is being initialised, so both must be declared before it; destruction runs the
    // other way round, so the server goes before the service it points to.
    WebStubService m_service;
    std::unique_ptr<WebStubServer> m_server;
    QTemporaryDir m_dataHome;
    QThread m_webThread;
    roomtest::RoomFixture m_fixture;

    QByteArray startStandIn()
    {
        QString error;
        m_service.loadFile(QStringLiteral(ORV_SOURCE_DIR "/tools/webstub/demo-data.json"), &error);
        m_server.reset(new WebStubServer(&m_service));
        // Port 0 lets the system pick a free port, so the address is known only after the start
        // and the settings text is put together afterwards. Whether the start succeeded is checked
        // in initTestCase().
        m_server->start(QHostAddress::LocalHost, 0, &error);
        return "[setting]\nuserid=cfg-user\nloglevel=info\nsite_id=1\ninit_site=" + m_server->baseUrl().toUtf8() + "\n";
    }

    QString dataFolder() const { return m_dataHome.path() + "/orvmeeting"; }

    // The requests of a path the stand-in received, as their decoded query items.
    QList<QMap<QString, QString>> received(const char* path) const
    {
        QList<QMap<QString, QString>> out;
        for (const WebStubRequest& request : m_service.requests()) {
            if (request.path != QLatin1String(path))
                continue;
            QMap<QString, QString> items;
            // A repeated name keeps its last value, since inserting into a QMap replaces the
            // earlier entry.
            for (const auto& item : request.items)
                items.insert(item.first, item.second);
            out << items;
        }
        return out;
    }

    // The devices of the invitations the stand-in received, sorted.
    QStringList sentDevices() const
    {
        QStringList ids;
        for (const auto& sent : received(kInvitePath))
            ids << sent.value("device_id");
        // Sorting makes the result independent of the order in which the requests arrived. Repeats
        // are kept, so a device invited twice appears twice.
        ids.sort();
        return ids;
    }

    // The role also chooses the user: 10001 joins as the host and 20002 as a participant. The
    // fixture takes the frame, which may be null after a failed join.
    CWndManger* frame(bool host)
    {
        return m_fixture.keep(roomtest::joined_frame(kRoom, host ? "10001" : "20002", host));
    }

    // The page of a room joined as host, shown through the toolbar's road, on the
    // device page with the protocol types in; null when the join or the types failed.
    CinvitePage* hostDevicePage()
    {
        CWndManger* f = frame(true);
        if (!f)
            return nullptr;
        CinvitePage* page = f->roomWindow()->getInvitePage();
        f->roomWindow()->showInviteing(true);
        QTest::mouseClick(part<QToolButton>(page, "btn_devs_page"), Qt::LeftButton);
        // The types come from the web service after the device page opens. The demo data has three
        // of them, so three boxes mean that the answer is in; after ten seconds the helper gives
        // up and returns null.
        const bool typesIn = QTest::qWaitFor(
            [page] { return part<QWidget>(page, "layoutWidget_7")->findChildren<QCheckBoxEx*>().size() == 3; }, 10000);
        return typesIn ? page : nullptr;
    }

    // Searches the given protocol types and waits for the table.
    void search(CinvitePage* page, const QStringList& types, int rows)
    {
        // Boxes are only ever switched on. Types left on by an earlier search are searched again,
        // so a test that wants fewer types must switch the others off first.
        for (const QString& type : types)
            typeBox(page, type)->setChecked(true);
        QTest::mouseClick(part<QPushButton>(page, "btn_enquire"), Qt::LeftButton);
        // The table is built when the last type's answer is in, so the count of pending searches
        // is waited for before the rows. A failure here returns from this helper only, and the
        // calling test goes on with its next statement.
        QTRY_COMPARE_WITH_TIMEOUT(page->pendingSearches(), 0, 10000);
        QTRY_COMPARE(part<QTableWidget>(page, "tableWidget")->rowCount(), rows);
    }

    // The devices must be in the table already, because the boxes are used without a null check.
    // They stay ticked afterwards, and tests rely on that when they click the invite button again
    // for the same devices.
    void invite(CinvitePage* page, const QStringList& ids)
    {
        for (const QString& id : ids)
            deviceBox(page, id)->setChecked(true);
        QTest::mouseClick(part<QPushButton>(page, "btn_invite_devices"), Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // The server was started in the constructor, where nothing could be reported, so its state
        // is checked here before any test depends on it.
        QVERIFY(m_server->isListening());
        QVERIFY(m_dataHome.isValid());
        // After the fixture, whose application directory sets a data folder of its own.
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_dataHome.path()));
        webtest::start_web_thread(&m_webThread);
    }
    // The thread has to end before the test object goes, since destroying a QThread that is still
    // running aborts the program.
    void cleanupTestCase() { webtest::stop_web_thread(&m_webThread); }

    void init()
    {
        m_fixture.beforeTest();
        // Answers changed by a test, such as the delay in twoTypesMergedWithoutDuplicates, are
        // dropped and the demo data is loaded again, so no test sees what an earlier one did to
        // the service.
        m_service.clearOverrides();
        QString error;
        QVERIFY2(m_service.loadFile(QStringLiteral(ORV_SOURCE_DIR "/tools/webstub/demo-data.json"), &error),
                 qPrintable(error));
        // A signed-in user's room token, which invitations carry.
        const QJsonObject login = QJsonDocument::fromJson(
            m_service.handle("/orv2api/v1/auth/login?email=demo%40orvmeeting.local&password=" + md5("orvdemo123").toLatin1())
                .body).object();
        CAppSettings::instance()->setToken(login.value("room_token").toString());
        // Clearing comes last, after the sign-in above, so that received() counts just what the
        // test itself causes.
        m_service.clearRequests();
    }
    void cleanup() { m_fixture.afterTest(); }

    // The suite runs under the C locale: a result line's time is Chinese all the same.
    void resultLineTimeIsChinese_data()
    {
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("text");
        // The clock has twelve hours and no leading zero for the hour: 22:01:33 becomes
        // 下午10:01:33. Minutes and seconds keep two digits, as 9:05:00 shows.
        QTest::newRow("evening") << QTime(22, 1, 33) << QString::fromUtf8("下午10:01:33");
        QTest::newRow("morning") << QTime(9, 5, 0) << QString::fromUtf8("上午9:05:00");
        // The two ends of the twelve-hour clock: hour 0 is written as 12 in the morning and hour
        // 12 as 12 in the afternoon, never as 0.
        QTest::newRow("midnight") << QTime(0, 0, 7) << QString::fromUtf8("上午12:00:07");
        QTest::newRow("noon") << QTime(12, 30, 0) << QString::fromUtf8("下午12:30:00");
    }
    void resultLineTimeIsChinese()
    {
        QFETCH(QTime, time);
        QFETCH(QString, text);
        // Setting the default locale explicitly shows that the Chinese day halves do not come from
        // it.
        QLocale::setDefault(QLocale::c());
        QCOMPARE(invite_time_text(time), text);
    }

    void joinLinkTable_data()
    {
        QTest::addColumn<QString>("site");
        QTest::addColumn<bool>("hasPassword");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("host");
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("shown");
        // What follows the site in every link. A trailing slash of the site must be dropped before
        // it, or the link would hold "//j".
        const QString id = "/j?id=800001";
        QTest::newRow("http raised to https") << "http://127.0.0.1:18080" << false << "" << true
                                              << "https://127.0.0.1:18080" + id << "";
        QTest::newRow("https kept") << "https://meet.example.org" << false << "" << false
                                    << "https://meet.example.org" + id << "";
        // The replacement looks at the scheme alone. Replacing every "http" in the address would
        // turn this host into httpsd.example.org.
        QTest::newRow("a host with http in it is kept") << "http://httpd.example.org" << false << "" << true
                                                        << "https://httpd.example.org" + id << "";
        QTest::newRow("only an http scheme is raised") << "ftp://http.example.org" << false << "" << true
                                                       << "ftp://http.example.org" + id << "";
        QTest::newRow("https in the path") << "http://meet.example.org/https" << false << "" << true
                                           << "https://meet.example.org/https" + id << "";
        QTest::newRow("trailing slash") << "http://meet.example.org/" << false << "" << true
                                        << "https://meet.example.org" + id << "";
        QTest::newRow("no scheme") << "meet.example.org" << false << "" << true << "meet.example.org" + id << "";
        // The link carries the hash of 2468 and never the digits. The last column is what the page
        // displays: the host sees the password itself and, in the next row, a participant sees six
        // asterisks.
        QTest::newRow("password, joined as host") << "http://meet.example.org" << true << "2468" << true
                                                  << "https://meet.example.org" + id + "&pwd=" + md5("2468") << "2468";
        QTest::newRow("password, participant") << "http://meet.example.org" << true << "2468" << false
                                               << "https://meet.example.org" + id + "&pwd=" + md5("2468") << "******";
        QTest::newRow("non-ASCII password") << "https://meet.example.org" << true << QString::fromUtf8("口令9") << false
                                            << "https://meet.example.org" + id + "&pwd=" + md5(QString::fromUtf8("口令9"))
                                            << "******";
    }

    void joinLinkTable()
    {
        QFETCH(QString, site);
        QFETCH(bool, hasPassword);
        QFETCH(QString, password);
        QFETCH(bool, host);
        QFETCH(QString, link);
        QFETCH(QString, shown);
        // This is a reference into the settings, so the assignments below take effect there. They
        // are made before the room is joined and the page is built.
        ParamInfo& params = CAppSettings::instance()->getRoomParams();
        params.is_have_password = hasPassword;
        params.room_password = password;
        CWndManger* f = frame(host);
        QVERIFY(f);
        // Capturing starts before the page is built, so its log lines from construction, copying
        // and showing are all among those searched at the end.
        roomtest::LogCapture log;
        // The page is built here and not taken from the room, because the site is a constructor
        // argument and every row needs its own.
        CinvitePage page(site, kRoom, f->roomWindow());

        QCOMPARE(page.genJoinUrl(), link);
        // The hash must be the very end of the link and exactly 32 lower-case hex digits, and it
        // must be missing when the room has no password.
        QCOMPARE(QRegularExpression("&pwd=[0-9a-f]{32}$").match(link).hasMatch(), hasPassword);
        // The page has not been shown yet, so isVisible() would be false for every child.
        // isHidden() tells whether the label itself was hidden.
        QCOMPARE(part<QLabel>(&page, "label_pwd_tip")->isHidden(), !hasPassword);
        QCOMPARE(part<QLabel>(&page, "label_invite_pwd")->text(), shown);

        page.slot_cp_url();
        QCOMPARE(QApplication::clipboard()->text(), link);
        QCOMPARE(f->roomWindow()->getTipsMsg()->text(), QString::fromUtf8("复制成功，请粘贴到支持webrtc的浏览器地址栏！"));
        page.slot_cp_invate();
        const QString invitation = QString::fromUtf8("您好：您被邀请参加一个%1课程。在 PC、 Mac、 iPhone/iPad、 "
                                                     "安卓手机/平板上，点击下面链接即可轻松加入 :")
                                       .arg(get_string_var("orv3.name"));
        // The second copy replaces the first: the clipboard now holds the invitation text followed
        // directly by the link.
        QCOMPARE(QApplication::clipboard()->text(), invitation + link);
        QCOMPARE(f->roomWindow()->getTipsMsg()->text(), QString::fromUtf8("复制成功，请粘贴到您的微信/QQ上发给您的好友！"));

        page.show();
        // Guarded because every string contains the empty one, so the checks could not hold for
        // rows without a password. The clipboard may carry the hash inside the link, but the log
        // may show neither the password nor its hash.
        if (hasPassword) {
            QVERIFY(!QApplication::clipboard()->text().contains(password));
            for (const QString& line : log.lines())
                QVERIFY2(!line.contains(password) && !line.contains(md5(password)), qPrintable(line));
        }
    }

    void qrCodeCarriesTheJoinLink_data()
    {
        QTest::addColumn<bool>("hasPassword");
        QTest::newRow("open room") << false;
        QTest::newRow("password room") << true;
    }

    void qrCodeCarriesTheJoinLink()
    {
        QFETCH(bool, hasPassword);
        ParamInfo& params = CAppSettings::instance()->getRoomParams();
        params.is_have_password = hasPassword;
        params.room_password = "2468";
        CWndManger* f = frame(true);
        QVERIFY(f);
        CinvitePage* page = f->roomWindow()->getInvitePage();
        f->roomWindow()->showInviteing(true);
        QVERIFY(page->isVisible());

        QCOMPARE(CinvitePage::qrImagePath(), dataFolder() + "/invite.bmp");
        struct stat st;
        // lstat looks at the entry itself, so a link standing in place of the folder would be
        // judged by its own mode and not by its target's.
        QCOMPARE(lstat(QFile::encodeName(dataFolder()).constData(), &st), 0);
        // The mask 077 picks the permission bits of the group and of others. Mode 0700 gives 0 and
        // passes; mode 0755 would give 055 and fail.
        QCOMPARE(int(st.st_mode & 077), 0);
        QImage image(CinvitePage::qrImagePath(), "BMP");
        QVERIFY(!image.isNull());
        const QPixmap* shown = part<QLabel>(page, "label_qrcode")->pixmap();
        QVERIFY(shown && !shown->isNull());
        // Equal sizes show that the label displays the image unscaled.
        QCOMPARE(shown->size(), image.size());
        // The file is read back and decoded, so the comparison covers the whole way from link to
        // picture, and the link with its password part must come out unchanged.
        const QString decoded = qrtest::decode_modules(qrtest::read_modules(image, 4));
        QCOMPARE(decoded, page->genJoinUrl());
        QCOMPARE(decoded.contains("&pwd="), hasPassword);
    }

    void aFailedWriteShowsNoStaleCode_data()
    {
        QTest::addColumn<bool>("folderIsAFile");
        QTest::newRow("data folder taken by a file") << true;
        QTest::newRow("QR file name taken by a folder") << false;
    }

    void aFailedWriteShowsNoStaleCode()
    {
        QFETCH(bool, folderIsAFile);
        CWndManger* f = frame(true);
        QVERIFY(f);
        CinvitePage* page = f->roomWindow()->getInvitePage();
        QLabel* label = part<QLabel>(page, "label_qrcode");
        page->show();
        // A good code has to be in view first; otherwise the check after the failure could not
        // show that the old picture was taken away.
        QVERIFY(label->pixmap() && !label->pixmap()->isNull());

        // Something stands in the way of the file.
        const QString blocked = folderIsAFile ? dataFolder() : dataFolder() + "/invite.bmp";
        QVERIFY(QDir(dataFolder()).removeRecursively());
        // Both cases block the write in their own way: a file named like the data folder keeps the
        // folder from being made, and a folder named like the image keeps the image from being
        // opened for writing.
        if (folderIsAFile) {
            QFile file(blocked);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(blocked));
        }
        // The page is visible already, and showing it again is still expected to write the code
        // anew. The failure must clear the picture and put the message in its place.
        page->show();
        QVERIFY(!label->pixmap() || label->pixmap()->isNull());
        QCOMPARE(label->text(), QString::fromUtf8("二维码生成失败"));

        // With the obstacle gone the next show must recover by itself, in the same page and
        // without a new join.
        QVERIFY(folderIsAFile ? QFile::remove(blocked) : QDir(blocked).removeRecursively());
        page->show();
        QVERIFY(label->pixmap() && !label->pixmap()->isNull());
    }

    void aPlantedLinkIsReplacedNotFollowed()
    {
        CWndManger* f = frame(true);
        QVERIFY(f);
        QVERIFY(!CinvitePage::qrImagePath().isEmpty());
        // The path has to be free before the link can be put there, as an earlier write may have
        // left an image.
        QFile::remove(CinvitePage::qrImagePath());
        orvtest::PlantedLink link(CinvitePage::qrImagePath());
        QVERIFY(link.isValid());
        f->roomWindow()->getInvitePage()->show();
        // Two things are needed: the path now holds an ordinary file, and the file the link
        // pointed to was not written through it.
        QVERIFY(!QFileInfo(CinvitePage::qrImagePath()).isSymLink());
        QVERIFY(link.targetUntouched());
    }

    void sizesOfTheFourSetUps_data()
    {
        QTest::addColumn<bool>("codeOn");
        QTest::addColumn<bool>("barred");
        QTest::addColumn<int>("page");
        QTest::addColumn<bool>("qrButton");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("copyRow");
        QTest::addColumn<QString>("tip");
        const QString none;
        const QString barredTip = get_string_var("orv3.meeting.tip.only_host_invite_device");
        // Page 0 is the code page and page 1 the device page. With the code on, the window opens
        // on the code page at full size, whether or not devices may be invited.
        QTest::newRow("code on, devices allowed") << true << false << 0 << true << QSize(440, 465) << 3 << none;
        QTest::newRow("code on, devices barred") << true << true << 0 << true << QSize(440, 465) << 3 << none;
        QTest::newRow("code off, devices allowed") << false << false << 1 << false << QSize(440, 465) << 3 << none;
        // With no code to show and no devices to invite, only the copy row is left. The window
        // shrinks from 465 to 50 in height, and the row moves from position 3 to the top.
        QTest::newRow("code off, devices barred") << false << true << 0 << false << QSize(440, 50) << 0 << barredTip;
    }

    void sizesOfTheFourSetUps()
    {
        QFETCH(bool, codeOn);
        QFETCH(bool, barred);
        QFETCH(int, page);
        QFETCH(bool, qrButton);
        QFETCH(QSize, size);
        QFETCH(int, copyRow);
        QFETCH(QString, tip);
        // An empty string would make the barred row look like one without a tip, and its
        // comparison further down would be skipped unnoticed.
        QVERIFY(!get_string_var("orv3.meeting.tip.only_host_invite_device").isEmpty());
        ParamInfo& params = CAppSettings::instance()->getRoomParams();
        params.is_meeting_code_on = codeOn;
        params.only_host_invite_device = true;
        // The setting is on in every row, so the role alone decides whether devices are barred.
        CWndManger* f = frame(!barred);  // a participant is barred, the host never
        QVERIFY(f);
        CinvitePage* invite = f->roomWindow()->getInvitePage();
        // The spy stands before the page is shown, because the page may ask for the types while it
        // opens.
        QSignalSpy typesAsked(HttpSender::instance(), SIGNAL(sig_http_get_enum_bit_data(QString)));
        f->roomWindow()->showInviteing(true);
        QVERIFY(invite->isVisible());
        QCOMPARE(part<QStackedWidget>(invite, "stackedWidget")->currentIndex(), page);
        QCOMPARE(part<QToolButton>(invite, "btn_qrCode_page")->isVisible(), qrButton);
        QCOMPARE(invite->size(), size);
        QCOMPARE(copyRowIndex(invite), copyRow);
        if (!tip.isEmpty())
            QCOMPARE(f->roomWindow()->getTipsMsg()->text(), tip);
        // The types are asked for only when the window opens straight on the device page; the code
        // page does without the request.
        QCOMPARE(typesAsked.size(), page == 0 ? 0 : 1);

        // Asked again, the page keeps its shape (the copy row is not moved twice).
        invite->show();
        QCOMPARE(invite->size(), size);
        QCOMPARE(copyRowIndex(invite), copyRow);
    }

    void aBarredParticipantStaysOnTheCodePage()
    {
        CAppSettings::instance()->getRoomParams().only_host_invite_device = true;
        CWndManger* f = frame(false);
        QVERIFY(f);
        CinvitePage* page = f->roomWindow()->getInvitePage();
        QSignalSpy typesAsked(HttpSender::instance(), SIGNAL(sig_http_get_enum_bit_data(QString)));
        f->roomWindow()->showInviteing(true);
        auto* devs = part<QToolButton>(page, "btn_devs_page");
        QTest::mouseClick(devs, Qt::LeftButton);
        // The click alone would leave the button looking chosen, so the page has to take its
        // checked state back as well as stay on the code page.
        QVERIFY(!devs->isChecked());
        QCOMPARE(part<QStackedWidget>(page, "stackedWidget")->currentIndex(), 0);
        QCOMPARE(f->roomWindow()->getTipsMsg()->text(), get_string_var("orv3.meeting.tip.only_host_invite_device"));
        QCOMPARE(typesAsked.size(), 0);
    }

    void resultListOpensAndCloses()
    {
        CinvitePage* page = hostDevicePage();
        QVERIFY(page);
        auto* result = part<QToolButton>(page, "btn_result_page");
        // The list's width is measured while the list is still closed, and the expected widths are
        // built on it: 440 closed, and 440 plus the list plus 10 when open.
        const int listWidth = part<QListWidget>(page, "list_invite_result")->width();
        QVERIFY(result->isVisible());
        QCOMPARE(result->text(), QString(">>"));
        QCOMPARE(page->width(), 440);

        QTest::mouseClick(result, Qt::LeftButton);
        QCOMPARE(result->text(), QString("<<"));
        QCOMPARE(page->width(), 440 + listWidth + 10);
        QTest::mouseClick(result, Qt::LeftButton);
        QCOMPARE(result->text(), QString(">>"));
        QCOMPARE(page->width(), 440);

        // The code page hides the list; the device page brings it back as it was left.
        QTest::mouseClick(result, Qt::LeftButton);
        QTest::mouseClick(part<QToolButton>(page, "btn_qrCode_page"), Qt::LeftButton);
        // Leaving the device page narrows the window and hides the button, but the open state is
        // remembered: on return the window is wide again without another click on the button.
        QCOMPARE(page->width(), 440);
        QVERIFY(!result->isVisible());
        QTest::mouseClick(part<QToolButton>(page, "btn_devs_page"), Qt::LeftButton);
        QCOMPARE(page->width(), 440 + listWidth + 10);
        QCOMPARE(received("/orv2api/v1/device/get_enum_bit_data").size(), 1);  // asked once per page
    }

    void protocolTypesInNameOrder()
    {
        CinvitePage* page = hostDevicePage();
        QVERIFY(page);
        auto* grid = part<QWidget>(page, "layoutWidget_7")->findChild<QGridLayout*>("gridLayout_types");
        const QStringList names{"H323", "RTSP", "SIP"};
        // The bits belong to the names at the same positions. They are also the proto_type values
        // a search sends, so a search for SIP asks for 1 and one for H323 asks for 2.
        const QList<int> bits{2, 4, 1};
        for (int i = 0; i < names.size(); ++i) {
            auto* box = qobject_cast<QCheckBoxEx*>(grid->itemAtPosition(0, i)->widget());
            QVERIFY(box);
            QCOMPARE(box->text(), names.at(i));
            QCOMPARE(box->bitValue, bits.at(i));
            QCOMPARE(box->size(), QSize(80, 20));
        }
        part<QCheckBox>(page, "checkBox_selAll_types")->setChecked(true);
        for (const QString& name : names)
            QVERIFY(typeBox(page, name)->isChecked());

        // A fifth type begins the second row.
        EnumBitData more;
        // A and B are added behind the three types already there. A takes place four, the last of
        // the first row, and B is the fifth and lands at row 1, column 0. If all five were sorted
        // together, SIP would stand there instead.
        more.enum_bit_data = {{"A", 8}, {"B", 16}};
        page->slot_update_types(true, more);
        QCOMPARE(qobject_cast<QCheckBoxEx*>(grid->itemAtPosition(1, 0)->widget())->text(), QString("B"));
    }

    void twoTypesMergedWithoutDuplicates()
    {
        CinvitePage* page = hostDevicePage();
        QVERIFY(page);
        // The second type's answer is held back: the table waits for it.
        m_service.setDelay(kDevicesPath, 400, "proto_type=2");
        typeBox(page, "SIP")->setChecked(true);
        typeBox(page, "H323")->setChecked(true);
        QTest::mouseClick(part<QPushButton>(page, "btn_enquire"), Qt::LeftButton);
        // Each ticked type is a request of its own. Both are counted as soon as the button is
        // clicked, before any answer can have come.
        QCOMPARE(page->pendingSearches(), 2);
        QTRY_COMPARE_WITH_TIMEOUT(page->pendingSearches(), 1, 10000);
        auto* table = part<QTableWidget>(page, "tableWidget");
        // One answer is in by now, but the table is still empty: devices are shown only once all
        // the searches are done.
        QCOMPARE(table->rowCount(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(page->pendingSearches(), 0, 10000);

        const auto searches = received(kDevicesPath);
        QCOMPARE(searches.size(), 2);
        QCOMPARE(searches.at(0).value("site_id"), QString("1"));
        // Which of the two requests reaches the service first is not fixed, so the values are
        // sorted before they are compared.
        QStringList protos{searches.at(0).value("proto_type"), searches.at(1).value("proto_type")};
        protos.sort();
        QCOMPARE(protos, (QStringList{"1", "2"}));

        // Five devices in the order they came, the one of both types once: three rows.
        QCOMPARE(table->rowCount(), 3);
        const QStringList names{"一号会议室终端", "三号会议室终端", "报告厅终端", "二号会议室终端", "四号会议室终端"};
        for (int i = 0; i < names.size(); ++i) {
            // Places run from left to right and then down: device 3 is at row 1, column 1, and
            // device 4 at row 2, column 0. Five devices therefore leave the second cell of the
            // last row empty.
            QCheckBoxEx* box = cell(page, i / 2, i % 2);
            QVERIFY(box);
            QCOMPARE(box->text(), names.at(i));
        }
        QVERIFY(!cell(page, 2, 1));
        QCOMPARE(deviceBox(page, "5005")->text(), QString::fromUtf8("报告厅终端"));

        part<QCheckBox>(page, "checkBox_selAll_devs")->setChecked(true);
        for (int i = 0; i < names.size(); ++i)
            QVERIFY(cell(page, i / 2, i % 2)->isChecked());

        // A new search starts afresh; the keyword keeps the devices whose names hold it.
        typeBox(page, "SIP")->setChecked(false);
        // The first search's types must be switched off by hand, since search() only switches
        // boxes on.
        typeBox(page, "H323")->setChecked(false);
        part<QLineEdit>(page, "lineEdit_enquire_key")->setText(QString::fromUtf8("大厅"));
        search(page, {"RTSP"}, 1);
        QCOMPARE(cell(page, 0, 0)->text(), QString::fromUtf8("大厅摄像机"));
        QVERIFY(!cell(page, 0, 1));
    }

    void invitationsAnswersAndArrivals()
    {
        CinvitePage* page = hostDevicePage();
        QVERIFY(page);
        search(page, {"SIP", "H323"}, 3);
        invite(page, {"5001", "5007"});  // 5007 is busy at the stand-in
        // The result list was closed, and sending invitations opens it without a click on its
        // button.
        QCOMPARE(page->width(), 440 + part<QListWidget>(page, "list_invite_result")->width() + 10);
        QCOMPARE(part<QToolButton>(page, "btn_result_page")->text(), QString("<<"));
        QTRY_COMPARE_WITH_TIMEOUT(received(kInvitePath).size(), 2, 10000);
        QCOMPARE(sentDevices(), (QStringList{"5001", "5007"}));
        for (const auto& sent : received(kInvitePath)) {
            QCOMPARE(sent.value("room_id"), QString(kRoom));
            QCOMPARE(sent.value("site_id"), QString("1"));
            // The token is the one init() took from the sign-in answer; each invitation has to
            // carry it.
            QCOMPARE(sent.value("access_token"), CAppSettings::instance()->getToken());
        }

        QCOMPARE(resultLines(page).size(), 2);
        CInviteRepItem* accepted = lineOf(page, "5001");
        CInviteRepItem* busy = lineOf(page, "5007");
        QVERIFY(accepted && busy);
        // Only the refusal settles a line at this point. An accepted request just means that the
        // device is being called, so the other line stays at inviting until the device is in the
        // room.
        QTRY_COMPARE_WITH_TIMEOUT(busy->state(), int(CInviteRepItem::Failed), 10000);
        // The text is compared from its end, because the line begins with the time of day.
        QVERIFY(busy->label()->text().endsWith(
            QString::fromUtf8(":设备:四号会议室终端:<font color=\"#ff0000\">邀请失败</font>(设备忙，请稍后再试)")));
        QCOMPARE(accepted->state(), int(CInviteRepItem::Inviting));  // accepted: waits for the device
        QVERIFY(accepted->label()->text().endsWith(
            QString::fromUtf8(":设备:一号会议室终端:<font color=\"#ff963c\">邀请中...</font>")));
        // Open invitations are kept under the device key, device-id-5001, whereas the request and
        // its answer use the short id 5001. The key is what the device later joins the room with.
        QCOMPARE(page->openInvitations(), QStringList{"device-id-5001"});

        // Inviting again: the open one is not sent twice, the refused one is sent anew.
        QTest::mouseClick(part<QPushButton>(page, "btn_invite_devices"), Qt::LeftButton);
        // Both devices are still ticked. One line is added to the two, for 5007 alone, and the
        // service's total goes from two requests to three.
        QCOMPARE(resultLines(page).size(), 3);
        QTRY_COMPARE_WITH_TIMEOUT(received(kInvitePath).size(), 3, 10000);
        QCOMPARE(sentDevices(), (QStringList{"5001", "5007", "5007"}));

        // The device arrives under its device key.
        orvsim::RemoteUser device;
        device.userId = "device-id-5001";
        device.name = "一号会议室终端";
        QCOMPARE(orvsim::RoomControl::instance().addRemoteUser(kRoom, device), 0);
        // The arrival in the room, not the web service, turns the line to success and removes the
        // invitation from the open ones.
        QTRY_COMPARE_WITH_TIMEOUT(accepted->state(), int(CInviteRepItem::Succeeded), 10000);
        QVERIFY(accepted->label()->text().endsWith(QString::fromUtf8("<font color=\"#00b400\">邀请成功</font>")));
        QTRY_COMPARE_WITH_TIMEOUT(page->openInvitations(), QStringList(), 10000);
    }

    // A refused invitation shows the service's words when it gave any, else its code.
    void refusalLines_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("ending");
        QTest::newRow("words") << 10010 << QString::fromUtf8("设备忙，请稍后再试")
                               << QString::fromUtf8("邀请失败</font>(设备忙，请稍后再试)");
        QTest::newRow("no words") << 10010 << QString() << QString::fromUtf8("邀请失败</font>(错误码10010)");
        // Words made of blanks count as none, so the code is shown and not an empty pair of
        // brackets.
        QTest::newRow("blank words") << 10010 << QString("  ") << QString::fromUtf8("邀请失败</font>(错误码10010)");
        // The service's words are placed inside markup, so their own angle brackets must come out
        // escaped and not take effect.
        QTest::newRow("markup") << 7 << QString("<b>x</b>") << QString::fromUtf8("邀请失败</font>(&lt;b&gt;x&lt;/b&gt;)");
        // The timeout code has a fixed text of its own, which goes before any words given along
        // with it.
        QTest::newRow("timeout") << int(CInviteRepItem::kTimeoutCode) << QString("late")
                                 << QString::fromUtf8("邀请失败</font>(邀请超时)");
    }
    void refusalLines()
    {
        QFETCH(int, code);
        QFETCH(QString, message);
        QFETCH(QString, ending);
        QListWidget list;
        auto* line = new CInviteRepItem(&list, "device-id-1", "Dev");
        line->setResult(CInviteRepItem::Failed, code, message);
        QVERIFY2(line->text().endsWith(ending), qPrintable(line->text()));
        QCOMPARE(line->label()->text(), line->text());
    }

    void timeoutsAndLateArrivals()
    {
        CinvitePage* page = hostDevicePage();
        QVERIFY(page);
        search(page, {"SIP"}, 2);
        // The time is set before inviting so that it holds for the invitation about to be sent.
        // Device 5001 is accepted by the service but never joins here, so only the timeout can end
        // the wait.
        page->setInviteTimeout(50);
        invite(page, {"5001"});
        // value(0) gives null for an empty list where at(0) would assert, so the check below can
        // report the failure.
        CInviteRepItem* line = resultLines(page).value(0);
        QVERIFY(line);
        QTRY_COMPARE_WITH_TIMEOUT(line->state(), int(CInviteRepItem::Failed), 5000);
        QCOMPARE(line->errorCode(), -1);
        const QString timedOut = line->label()->text();
        QVERIFY(timedOut.endsWith(QString::fromUtf8("<font color=\"#ff0000\">邀请失败</font>(邀请超时)")));
        QCOMPARE(page->runningInviteTimers(), 0);
        QVERIFY(page->openInvitations().isEmpty());

        // Whatever comes after the timeout leaves the line alone.
        page->updateInviteInfo("device-id-5001", true, 0);
        // First an arrival and then a refusal come for an invitation that is already closed.
        // Neither may turn the failed line to success or replace its timeout text.
        page->slot_handle_invite_respond(true, refusal("5001", 10010));
        QCOMPARE(line->label()->text(), timedOut);
        QCOMPARE(line->state(), int(CInviteRepItem::Failed));
    }

    void aSettledInvitationsTimerLeavesTheNextAlone()
    {
        CinvitePage* page = hostDevicePage();
        QVERIFY(page);
        search(page, {"SIP"}, 2);
        page->setInviteTimeout(100);
        invite(page, {"5004"});
        // The refusal is delivered by hand right after the click, well within the 100 ms, so the
        // invitation is settled before its timer can run out.
        page->slot_handle_invite_respond(true, refusal("5004", 10012));
        QCOMPARE(resultLines(page).at(0)->errorCode(), 10012);
        QCOMPARE(page->runningInviteTimers(), 0);

        // The second invitation gets a full minute. If the line fails during the 300 ms wait
        // below, the cause can only be the first invitation's timer of 100 ms.
        page->setInviteTimeout(60000);
        QTest::mouseClick(part<QPushButton>(page, "btn_invite_devices"), Qt::LeftButton);
        CInviteRepItem* again = resultLines(page).value(1);
        QVERIFY(again);
        QTest::qWait(300);  // past the first invitation's time
        QCOMPARE(again->state(), int(CInviteRepItem::Inviting));
        QCOMPARE(page->openInvitations(), QStringList{"device-id-5004"});
    }

    void clearingForgetsOpenInvitations()
    {
        CinvitePage* page = hostDevicePage();
        QVERIFY(page);
        search(page, {"SIP"}, 2);
        page->setInviteTimeout(100);
        invite(page, {"5001", "5004"});
        QCOMPARE(page->runningInviteTimers(), 2);
        // Clearing has to stop the timers and forget the open invitations along with the lines. A
        // timer left running would later look for a line that no longer exists.
        QTest::mouseClick(part<QPushButton>(page, "btn_clear_result"), Qt::LeftButton);
        QCOMPARE(part<QListWidget>(page, "list_invite_result")->count(), 0);
        QCOMPARE(page->runningInviteTimers(), 0);
        QVERIFY(page->openInvitations().isEmpty());

        // Late answers, arrivals and the timers' time find nothing to touch.
        page->slot_handle_invite_respond(true, refusal("5004", 10010));
        page->updateInviteInfo("device-id-5001", true, 0);
        // The wait is three times the invitations' 100 ms, so a timer that survived the clearing
        // would have run out by now.
        QTest::qWait(300);
        QCOMPARE(part<QListWidget>(page, "list_invite_result")->count(), 0);

        // The devices may be invited again at once.
        QTRY_COMPARE_WITH_TIMEOUT(received(kInvitePath).size(), 2, 10000);
        QTest::mouseClick(part<QPushButton>(page, "btn_invite_devices"), Qt::LeftButton);
        // Both devices get a new line at once. Had the old invitations still counted as open, the
        // click would have skipped them.
        QCOMPARE(resultLines(page).size(), 2);
        // Two requests came from the first click and two from this one. The first two were waited
        // for above, so the total of four is sure to include the new ones.
        QTRY_COMPARE_WITH_TIMEOUT(received(kInvitePath).size(), 4, 10000);
    }

    void aLongLineWraps()
    {
        QListWidget list;
        list.resize(300, 400);
        // Forty wide characters do not fit on one line of a 300-pixel list, so the label has to
        // wrap. The item's hint stays 10 pixels narrower than the list, at 290.
        auto* line = new CInviteRepItem(&list, "1", QString(40, QChar(0x4E2D)));
        QVERIFY(line->label()->wordWrap());
        QCOMPARE(line->label()->height(), 30);
        QCOMPARE(line->sizeHint(), QSize(290, 30));
        QCOMPARE(line->label()->styleSheet(), QString("padding-right:5px"));
        QCOMPARE(list.itemWidget(line), line->label());
        // Without a list there is nothing to show.
        CInviteRepItem alone(nullptr, "3", "B");
        QVERIFY(!alone.label());
    }

    void aDeviceNameIsShownAsWritten()
    {
        QListWidget list;
        list.resize(600, 400);
        const QString name = QStringLiteral("<b>Room & \"A\"</b><img src=x>");
        auto* line = new CInviteRepItem(&list, "1", name);
        // With AutoText the label itself decides whether its text is markup. The line holds font
        // tags and is read as such, so a device name must be escaped to appear as written.
        QCOMPARE(line->label()->textFormat(), Qt::AutoText);
        QVERIFY(line->text().contains(QString::fromUtf8(":设备:") + name.toHtmlEscaped() + ":"));
        QVERIFY(!line->text().contains(QStringLiteral("<b>")));
        QVERIFY(!line->text().contains(QStringLiteral("<img")));
        // What the label shows, once its markup is read, is the name itself.
        QTextDocument shown;
        shown.setHtml(line->label()->text());
        // Reading the markup back must give the name with its brackets, ampersand and quotes. This
        // would also catch a name escaped twice, which would show up as entities.
        QVERIFY(shown.toPlainText().contains(QString::fromUtf8(":设备:") + name + ":"));
    }
};

ORV_TEST_MAIN(TestInvitePage)
#include "tst_invitepage.moc"
