// Two orvmeeting programs meet through Janus, the room service and the web-service
// stand-in of a JanusStack (in the namespace of netns-run.sh), each with its own
// application, runtime and data folders, both joined by the join requests of their
// local sockets: the host signed in by a web session into its own room, the other
// as a guest. Each program's widgets are read and driven through the ui probe the
// test preloads into it (tests/support/uiprobe.h); the rest is read from its log.
#include "janusstack.h"

#include "orvdevices/sourcefactory.h"

#include "support/connectionguard.h"
#include "support/picturecheck.h"
#include "support/testsupport.h"
#include "support/xvfb.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <xcb/xcb.h>

namespace {

const char* const kRoom = "800001";
const char* const kHostName = "演示老师";
const char* const kGuestName = "访客乙";
// What the programs' synthetic cameras show (the device pieces both engines share).
const orvdevices::SyntheticLook kCameraLook;

// The key of an image of the application's (under custom/images), as the ui probe
// gives it for a label that shows it.
QString iconKey(const QString& name)
{
    return orvtest::picture_key(QImage(orvtest::app_binary("custom/images/" + name)));
}

// The image of the application a key is of, for a failure's message.
QString iconNamed(const QString& key)
{
    const QString root = orvtest::app_binary("custom/images/");
    for (QDirIterator it(root, {"*.png"}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
        const QString path = it.next();
        if (orvtest::picture_key(QImage(path)) == key)
            return path.mid(root.size());
    }
    return key.isEmpty() ? QString("(none)") : key;
}

// One orvmeeting program with folders of its own.
class Program {
public:
    explicit Program(const QString& name) : m_name(name) {}
    ~Program() { stop(); }

    // On an X display when one is given, else offscreen.
    bool start(const QString& webService, const QString& display = QString())
    {
        if (!m_root.isValid() || !orvtest::copy_tree(orvtest::app_binary("custom"), appDir() + "custom"))
            return false;
        for (const char* sub : {"run", "data"})
            if (!QDir().mkpath(m_root.filePath(sub)) ||
                !QFile::setPermissions(m_root.filePath(sub), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                                 QFileDevice::ExeOwner))
                return false;
        QFile ini(appDir() + "custom/setting.ini");
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        ini.write("[setting]\ninit_site=" + webService.toUtf8() + "\nloglevel=debug\n");
        ini.close();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("ORVMEETING_APP_DIR", appDir());
        env.insert("XDG_RUNTIME_DIR", m_root.filePath("run"));
        env.insert("XDG_DATA_HOME", m_root.filePath("data"));
        if (display.isEmpty()) {
            env.insert("QT_QPA_PLATFORM", "offscreen");
        } else {
            env.insert("QT_QPA_PLATFORM", "xcb");
            env.insert("DISPLAY", display);
        }
        env.insert("ORV_DEVICES", "synthetic");
        env.insert("DBUS_SESSION_BUS_ADDRESS", "disabled:");
        env.insert("ORV_UI_PROBE", probePath());
        env.insert("LD_PRELOAD", orvtest::test_binary("orvuiprobe.so"));
        // A sanitizer build wants its runtime first among the preloaded libraries.
        QStringList asan = env.value("ASAN_OPTIONS").split(':', Qt::SkipEmptyParts);
        asan << "verify_asan_link_order=0";
        env.insert("ASAN_OPTIONS", asan.join(':'));
        m_process.setProcessEnvironment(env);
        m_process.setWorkingDirectory(appDir());
        m_process.setProcessChannelMode(QProcess::MergedChannels);
        m_process.setStandardOutputFile(m_root.filePath("output.txt"));
        m_process.start(orvtest::app_binary("orvmeeting"), QStringList());
        if (!m_process.waitForStarted(10000))
            return false;
        return QTest::qWaitFor([this] { return logHas("login window shown") && connectProbe(); }, 20000);
    }

    void stop()
    {
        m_probe.reset();
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    bool running() const { return m_process.state() == QProcess::Running; }

    // The widget as it paints now; null when the probe cannot grab it.
    QImage grab(const QString& name)
    {
        const QString file = m_root.filePath(QString("grab%1.png").arg(m_grabs++));
        if (!probe({"grab", name, file}).value("ok").toBool())
            return QImage();
        return QImage(file).convertToFormat(QImage::Format_RGB32);
    }
    // Whether the shown widget of that name is there.
    bool shows(const QString& objectName)
    {
        for (const QJsonValue& v : widgets())
            if (v.toObject().value("n").toString() == objectName && v.toObject().value("v").toBool())
                return true;
        return false;
    }

    // A join request on the program's local socket, as a browser's handler sends it.
    bool joinRequest(const QByteArray& message)
    {
        return orvtest::send_join_request(m_root.filePath("run") + "/orvmeeting", message);
    }

    // One request to the ui probe; its answer.
    QJsonObject probe(const QStringList& fields)
    {
        if (!m_probe && !connectProbe())
            return QJsonObject{{"ok", false}, {"why", "no probe"}};
        m_probe->write(fields.join('\t').toUtf8() + '\n');
        if (!m_probe->waitForBytesWritten(5000))
            return QJsonObject{{"ok", false}, {"why", "not written"}};
        QDeadlineTimer deadline(10000);
        while (!m_probe->canReadLine())
            if (!m_probe->waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime()))) && deadline.hasExpired())
                return QJsonObject{{"ok", false}, {"why", "no answer"}};
        return QJsonDocument::fromJson(m_probe->readLine()).object();
    }
    bool act(const QStringList& fields)
    {
        const QJsonObject answer = probe(fields);
        if (!answer.value("ok").toBool())
            qWarning("%s: %s refused: %s", qPrintable(m_name), qPrintable(fields.join(' ')),
                     qPrintable(answer.value("why").toString()));
        return answer.value("ok").toBool();
    }

    QJsonArray widgets() { return probe({"dump"}).value("widgets").toArray(); }

    // The texts of the widgets with that object name (shown ones only, unless all).
    QStringList texts(const QString& objectName, bool all = false)
    {
        QStringList out;
        for (const QJsonValue& v : widgets()) {
            const QJsonObject w = v.toObject();
            if (w.value("n").toString() == objectName && (all || w.value("v").toBool()))
                out << w.value("t").toString();
        }
        return out;
    }
    // Whether the checkable button of that name inside the widget named outer is checked
    // (shown or not: the room's bars hide while the pointer rests).
    bool isChecked(const QString& outer, const QString& objectName)
    {
        const QJsonArray all = widgets();
        QMap<QString, QJsonObject> byId;
        for (const QJsonValue& v : all)
            byId.insert(v.toObject().value("id").toString(), v.toObject());
        for (const QJsonValue& v : all) {
            const QJsonObject w = v.toObject();
            if (w.value("n").toString() != objectName)
                continue;
            for (QString id = w.value("pid").toString(); byId.contains(id); id = byId[id].value("pid").toString())
                if (byId[id].value("n").toString() == outer)
                    return w.value("k").toBool();
        }
        return false;
    }
    // Chooses the entry of the participant's tile menu, opened from the participant
    // list, and confirms the box that asks.
    bool fromTileMenu(const QString& userId, const QString& entry)
    {
        return act({"invoke", "roomwindow", "slot_userItemMenu", userId}) &&
               QTest::qWaitFor([&] { return probe({"menu", entry}).value("ok").toBool(); }, 5000) &&
               QTest::qWaitFor([&] { return probe({"click", "notify/=确认"}).value("ok").toBool(); }, 5000);
    }
    // Some shown widget (a box's text, for one) holds the text.
    bool showsAnywhere(const QString& text)
    {
        for (const QJsonValue& v : widgets())
            if (v.toObject().value("v").toBool() && v.toObject().value("t").toString().contains(text))
                return true;
        return false;
    }
    bool showsText(const QString& objectName, const QString& text, bool all = false)
    {
        for (const QString& t : texts(objectName, all))
            if (t.contains(text))
                return true;
        return false;
    }

    // The texts of the rows of the chat panel's list.
    QStringList chatRows()
    {
        QStringList out;
        QString panel;
        const QJsonArray all = widgets();
        for (const QJsonValue& v : all)
            if (v.toObject().value("n").toString() == "chatWindow")
                panel = v.toObject().value("id").toString();
        for (const QJsonValue& v : all) {
            const QJsonObject w = v.toObject();
            if (w.value("pid").toString() == panel && w.contains("rows"))
                for (const QJsonValue& row : w.value("rows").toArray())
                    for (const QJsonValue& text : row.toArray())
                        out << text.toString();
        }
        return out;
    }

    // The participant rows of the docked list: name label text and whether the hand
    // mark shows.
    QMap<QString, bool> participants()
    {
        QMap<QString, QString> nameOf;  // user item id -> name
        QMap<QString, bool> hand;       // user item id -> hand shown
        QString docked;
        const QJsonArray all = widgets();
        QMap<QString, QJsonObject> byId;
        for (const QJsonValue& v : all)
            byId.insert(v.toObject().value("id").toString(), v.toObject());
        auto itemOf = [&](QJsonObject w, QString* list) {
            for (QString id = w.value("pid").toString(); byId.contains(id); id = byId[id].value("pid").toString()) {
                if (byId[id].value("c").toString() == "CUserItem") {
                    QString up = byId[id].value("pid").toString();
                    while (byId.contains(up) && byId[up].value("c").toString() != "CUserPageUi")
                        up = byId[up].value("pid").toString();
                    *list = up;
                    return id;
                }
            }
            return QString();
        };
        for (const QJsonValue& v : all) {
            const QJsonObject w = v.toObject();
            const QString n = w.value("n").toString();
            if (n != "label_name" && n != "label_handup")
                continue;
            QString list;
            const QString item = itemOf(w, &list);
            if (item.isEmpty() || !byId.value(list).value("v").toBool())
                continue;
            if (n == "label_name")
                nameOf[item] = w.value("t").toString();
            else
                hand[item] = w.value("v").toBool();
        }
        QMap<QString, bool> out;
        for (auto it = nameOf.begin(); it != nameOf.end(); ++it)
            out.insert(it.value(), hand.value(it.key()));
        return out;
    }
    QString participantsText()
    {
        QStringList out;
        const QMap<QString, bool> rows = participants();
        for (auto it = rows.begin(); it != rows.end(); ++it)
            out << it.key() + (it.value() ? " (hand)" : "");
        return out.join(", ");
    }
    bool lists(const QString& name) { return participants().contains(name); }
    bool listsWithHand(const QString& name, bool raised)
    {
        const QMap<QString, bool> rows = participants();
        for (auto it = rows.begin(); it != rows.end(); ++it)
            if (it.key().startsWith(name))
                return it.value() == raised;
        return false;
    }

    // The id of the shown renderer of a tile that names the participant; empty when no
    // tile of it shows a picture.
    QString tileOf(const QString& name)
    {
        const QJsonArray all = widgets();
        QStringList tiles;
        for (const QJsonValue& v : all) {
            const QJsonObject w = v.toObject();
            if (w.value("n").toString() == "video_labname" && w.value("t").toString().startsWith(name))
                tiles << w.value("pid").toString();
        }
        for (const QJsonValue& v : all) {
            const QJsonObject w = v.toObject();
            if (tiles.contains(w.value("pid").toString()) && w.value("c").toString() == "CVideoView_qt" &&
                w.value("v").toBool())
                return w.value("id").toString();
        }
        return QString();
    }
    // The widget of that id as it shows now; null when it cannot be drawn.
    QImage grab(const QString& id, const QString& file)
    {
        QFile::remove(file);
        return act({"grab", "@" + id, file}) ? QImage(file) : QImage();
    }
    // The key of the picture the microphone label of the participant's row in the
    // shown list shows (see iconKey).
    QString audioIconOf(const QString& name)
    {
        const QJsonArray all = widgets();
        QMap<QString, QJsonObject> byId;
        for (const QJsonValue& v : all)
            byId.insert(v.toObject().value("id").toString(), v.toObject());
        const auto rowOf = [&](const QJsonObject& w) {
            for (QString id = w.value("pid").toString(); byId.contains(id); id = byId[id].value("pid").toString())
                if (byId[id].value("c").toString() == "CUserItem")
                    return byId[id].value("v").toBool() ? id : QString();
            return QString();
        };
        QString row;
        for (const QJsonValue& v : all) {
            const QJsonObject w = v.toObject();
            if (w.value("n").toString() == "label_name" && w.value("t").toString().startsWith(name) && !rowOf(w).isEmpty())
                row = rowOf(w);
        }
        for (const QJsonValue& v : all) {
            const QJsonObject w = v.toObject();
            if (!row.isEmpty() && w.value("n").toString() == "label_audio" && rowOf(w) == row)
                return w.value("px").toString();
        }
        return QString();
    }

    QString log() const
    {
        QString all;
        QDir dir(appDir() + "custom/logs");
        for (const QString& name : dir.entryList({"*.txt"}, QDir::Files, QDir::Name)) {
            QFile f(dir.filePath(name));
            if (f.open(QIODevice::ReadOnly))
                all += QString::fromUtf8(f.readAll());
        }
        return all;
    }
    bool logHas(const QString& text) const { return log().contains(text); }
    bool waitLog(const QString& text, int ms = 15000) const
    {
        return QTest::qWaitFor([&] { return logHas(text); }, ms);
    }
    QString tail() const
    {
        QFile out(m_root.filePath("output.txt"));
        out.open(QIODevice::ReadOnly);
        if (!qEnvironmentVariableIsEmpty("ORV_KEEP_LOG")) {
            QFile keep(qEnvironmentVariable("ORV_KEEP_LOG") + "." + m_name);
            if (keep.open(QIODevice::WriteOnly))
                keep.write(log().toUtf8());
        }
        return m_name + " log:\n" + log().right(3000) + "\n" + m_name + " output:\n" +
               QString::fromLocal8Bit(out.readAll().right(2000));
    }
    QString output() const
    {
        QFile out(m_root.filePath("output.txt"));
        return out.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(out.readAll()) : QString();
    }

private:
    QString appDir() const { return m_root.path() + "/app/"; }
    QString probePath() const { return m_root.filePath("probe"); }
    bool connectProbe()
    {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(probePath());
        if (!socket->waitForConnected(1000))
            return false;
        m_probe = std::move(socket);
        return true;
    }

    QString m_name;
    QTemporaryDir m_root;
    QProcess m_process;
    std::unique_ptr<QLocalSocket> m_probe;
    int m_grabs = 0;
};

// Fills the root window of the X display with one colour (24-bit TrueColor), which
// stays after the connection closes: what a program that shares the monitor shows.
bool paintRoot(const QString& display, QRgb colour)
{
    xcb_connection_t* c = xcb_connect(display.toLatin1().constData(), nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const uint32_t pixel = colour & 0xffffff;
    xcb_change_window_attributes(c, root, XCB_CW_BACK_PIXEL, &pixel);
    xcb_generic_error_t* error = xcb_request_check(c, xcb_clear_area_checked(c, 0, root, 0, 0, 0, 0));
    const bool ok = !error;
    free(error);
    xcb_disconnect(c);
    return ok;
}

// The pen's red of the board window (its first colour) at a point of a grab.
bool isPenRed(const QImage& grab, int x, int y)
{
    if (grab.isNull() || !grab.rect().contains(x, y))
        return false;
    const QRgb c = grab.pixel(x, y);
    return qRed(c) > 180 && qGreen(c) < 90 && qBlue(c) < 90;
}

// A web session of the demo teacher, signed in at the stand-in as a browser would.
QString demoSession(const QString& webService)
{
    QNetworkAccessManager manager;
    const QString password = QString::fromLatin1(QCryptographicHash::hash("orvdemo123", QCryptographicHash::Md5).toHex());
    QNetworkReply* reply = manager.get(QNetworkRequest(
        QUrl(webService + "/orv2api/v1/auth/login?email=demo@orvmeeting.local&password=" + password)));
    QTest::qWaitFor([reply] { return reply->isFinished(); }, 10000);
    const QString session = QJsonDocument::fromJson(reply->readAll()).object().value("session_id").toString();
    reply->deleteLater();
    return session;
}

}  // namespace

class TestMeetingAcrossPrograms : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        const QString reason = JanusStack::unavailableReason();
        QVERIFY2(reason.isEmpty(), qPrintable(reason));
        QString error;
        QVERIFY2(m_stack.start(&error), qPrintable(error + "\n" + m_stack.logs()));
    }

    // A whiteboard across programs: strokes drawn with the pointer in one program's
    // board window show with the same pixels in the other's; undo and clear reach the
    // other, a participant's clear leaves the host's strokes; a program joining
    // afterwards shows the board with its strokes. A meeting
    // of its own servers, so that the meeting below starts afresh.
    void boardsAcrossPrograms()
    {
        JanusStack stack;
        QString error;
        QVERIFY2(stack.start(&error), qPrintable(error + "\n" + stack.logs()));
        Program host("host"), guest("guest");
        QVERIFY2(host.start(stack.webServiceUrl()), qPrintable(host.tail()));
        QVERIFY2(guest.start(stack.webServiceUrl()), qPrintable(guest.tail()));
        const QString session = demoSession(stack.webServiceUrl());
        QVERIFY(!session.isEmpty());
        QVERIFY(host.joinRequest(QString("sessionId=%1&id=%2").arg(session, kRoom).toUtf8()));
        QVERIFY2(host.waitLog("onJoinResult,success"), qPrintable(host.tail() + stack.logs()));
        QVERIFY(guest.joinRequest(QString("id=%1&name=%2").arg(kRoom, kGuestName).toUtf8()));
        QVERIFY2(guest.waitLog("onJoinResult,success"), qPrintable(guest.tail() + stack.logs()));

        // The host opens its board from the share selector; the other is shown it.
        QVERIFY(host.act({"click", "toolButton_shareboard"}));
        QVERIFY2(QTest::qWaitFor([&] { return !host.grab("whiteBoardWindow").isNull() && host.shows("whiteBoardWindow"); },
                                 10000),
                 qPrintable(host.tail()));
        QVERIFY2(QTest::qWaitFor([&] { return guest.shows("whiteBoardWindow"); }, 10000), qPrintable(guest.tail()));
        QImage before = host.grab("whiteBoardWindow");
        const int w = before.width(), h = before.height();
        QVERIFY2(w > 200 && h > 200, qPrintable(QString("%1x%2").arg(w).arg(h)));
        QVERIFY2(QTest::qWaitFor([&] { return guest.grab("whiteBoardWindow") == before; }, 10000),
                 qPrintable(guest.tail()));

        // A stroke of the host across the middle; the same pixels on the other side.
        QVERIFY(host.act({"drag", "whiteBoardWindow", QString::number(w / 4), QString::number(h / 2),
                          QString::number(w / 2), QString::number(h / 2), QString::number(3 * w / 4),
                          QString::number(h / 2)}));
        QVERIFY(QTest::qWaitFor([&] { return isPenRed(host.grab("whiteBoardWindow"), w / 2, h / 2); }, 10000));
        QVERIFY2(QTest::qWaitFor([&] { return guest.grab("whiteBoardWindow") == host.grab("whiteBoardWindow"); }, 10000),
                 qPrintable(guest.tail()));
        // One of the other's, lower down; the host sees it.
        QVERIFY(guest.act({"drag", "whiteBoardWindow", QString::number(w / 4), QString::number(3 * h / 4),
                           QString::number(3 * w / 4), QString::number(3 * h / 4)}));
        QVERIFY2(QTest::qWaitFor([&] { return isPenRed(host.grab("whiteBoardWindow"), w / 2, 3 * h / 4); }, 10000),
                 qPrintable(host.tail()));
        QVERIFY(QTest::qWaitFor([&] { return guest.grab("whiteBoardWindow") == host.grab("whiteBoardWindow"); }, 10000));

        // A third program coming now shows the board with both strokes.
        Program late("late");
        QVERIFY2(late.start(stack.webServiceUrl()), qPrintable(late.tail()));
        QVERIFY(late.joinRequest(QString("id=%1&name=%2").arg(kRoom, "访客丙").toUtf8()));
        QVERIFY2(late.waitLog("onJoinResult,success"), qPrintable(late.tail() + stack.logs()));
        QVERIFY2(QTest::qWaitFor([&] { return late.grab("whiteBoardWindow") == host.grab("whiteBoardWindow"); }, 15000),
                 qPrintable(late.tail()));
        QVERIFY(isPenRed(late.grab("whiteBoardWindow"), w / 2, 3 * h / 4));

        // The other's undo takes its stroke back everywhere; the host's clear, after its
        // question, takes the rest.
        QVERIFY(guest.act({"click", "boardUndo"}));
        QVERIFY2(QTest::qWaitFor([&] { return !isPenRed(host.grab("whiteBoardWindow"), w / 2, 3 * h / 4); }, 10000),
                 qPrintable(host.tail()));
        QVERIFY(isPenRed(host.grab("whiteBoardWindow"), w / 2, h / 2));
        QVERIFY(QTest::qWaitFor([&] { return late.grab("whiteBoardWindow") == host.grab("whiteBoardWindow"); }, 10000));
        // The other's clear takes its own strokes only, never the host's.
        QVERIFY(guest.act({"drag", "whiteBoardWindow", QString::number(w / 4), QString::number(3 * h / 4),
                           QString::number(3 * w / 4), QString::number(3 * h / 4)}));
        QVERIFY(QTest::qWaitFor([&] { return isPenRed(host.grab("whiteBoardWindow"), w / 2, 3 * h / 4); }, 10000));
        QVERIFY(guest.act({"click", "boardClear"}));
        QVERIFY(QTest::qWaitFor([&] { return guest.probe({"click", "notify/=确认"}).value("ok").toBool(); }, 5000));
        QVERIFY2(QTest::qWaitFor([&] { return !isPenRed(host.grab("whiteBoardWindow"), w / 2, 3 * h / 4); }, 10000),
                 qPrintable(host.tail()));
        QVERIFY(isPenRed(host.grab("whiteBoardWindow"), w / 2, h / 2));
        QVERIFY(QTest::qWaitFor([&] { return guest.grab("whiteBoardWindow") == host.grab("whiteBoardWindow"); }, 10000));
        QVERIFY(host.act({"click", "boardClear"}));
        QVERIFY(QTest::qWaitFor([&] { return host.probe({"click", "notify/=确认"}).value("ok").toBool(); }, 5000));
        QVERIFY2(QTest::qWaitFor([&] { return !isPenRed(guest.grab("whiteBoardWindow"), w / 2, h / 2); }, 10000),
                 qPrintable(guest.tail()));
        QVERIFY(QTest::qWaitFor([&] { return guest.grab("whiteBoardWindow") == before; }, 10000));
        QVERIFY(QTest::qWaitFor([&] { return late.grab("whiteBoardWindow") == before; }, 10000));
        for (Program* p : {&host, &guest, &late}) {
            QVERIFY(p->running());
            const QString out = p->output();
            QVERIFY2(!out.contains("ERROR: AddressSanitizer") && !out.contains("runtime error:"), qPrintable(out.right(4000)));
        }
    }

    void twoProgramsMeet()
    {
        Program host("host"), guest("guest");
        QString guestId;
        meet(host, guest, &guestId);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(host.listsWithHand(kGuestName, false));
        QVERIFY(guest.listsWithHand(kHostName, false));

        // Public chat both ways, and a private message.
        QVERIFY(host.act({"click", "chatslist"}));
        QVERIFY(guest.act({"click", "chatslist"}));
        QVERIFY(host.act({"text", "chatWindow/#CTextEdit", "大家好"}));
        QVERIFY(host.act({"key", "chatWindow/#CTextEdit", "Return"}));
        QVERIFY2(QTest::qWaitFor([&] { return guest.chatRows().contains("大家好"); }, 10000),
                 qPrintable(guest.chatRows().join('|') + "\n" + guest.tail()));
        QVERIFY(guest.act({"text", "chatWindow/#CTextEdit", "老师好"}));
        QVERIFY(guest.act({"key", "chatWindow/#CTextEdit", "Return"}));
        QVERIFY2(QTest::qWaitFor([&] { return host.chatRows().contains("老师好"); }, 10000),
                 qPrintable(host.chatRows().join('|')));
        QVERIFY(guest.act({"text", "chatWindow/usersName_combox", kHostName}));
        QVERIFY(guest.act({"text", "chatWindow/#CTextEdit", "悄悄话"}));
        QVERIFY(guest.act({"key", "chatWindow/#CTextEdit", "Return"}));
        QVERIFY2(QTest::qWaitFor([&] { return host.chatRows().contains("悄悄话"); }, 10000),
                 qPrintable(host.chatRows().join('|')));
        QVERIFY2(host.chatRows().filter("(私聊)").size() == 1, qPrintable(host.chatRows().join('|')));

        // The host asks the other to open its microphone, or to close it where the other's
        // program opened it on joining: the request reaches the other's engine, which
        // carries it out as its own request would; where it did, the other's microphone
        // button says so.
        QVERIFY(host.act({"invoke", "roomwindow", "slot_userItemMenu", guestId}));
        bool opening = false;
        QVERIFY(QTest::qWaitFor(
            [&] {
                opening = host.probe({"menu", "请对方解除静音"}).value("ok").toBool();
                return opening || host.probe({"menu", "将对方静音"}).value("ok").toBool();
            },
            5000));
        const QString asked =
            QString("orvjanus: remote \"microphone\" %1 from \"10001\" -> ").arg(opening ? "open" : "close");
        QVERIFY2(guest.waitLog(asked), qPrintable(guest.tail()));
        if (guest.log().section(asked, 1).section(']', 0, 0).trimmed() == "0")
            QVERIFY(QTest::qWaitFor([&] { return guest.isChecked("roomToolbarinFrame", "microphone") == opening; }, 10000));

        // The host mutes everybody: the other hears it and its microphone closes.
        QVERIFY(host.act({"click", "pushButton_muteall"}));
        QVERIFY2(guest.waitLog("onAppDataNotify, key:meeting_muteAudioAll,value:true"), qPrintable(guest.tail()));
        QVERIFY2(QTest::qWaitFor([&] { return guest.showsText("tipMsg_lable", "全员静音", true); }, 5000),
                 qPrintable(guest.texts("tipMsg_lable", true).join('|')));
        QVERIFY(QTest::qWaitFor([&] { return !guest.isChecked("roomToolbarinFrame", "microphone"); }, 10000));

        // A hand raised on one side shows on the other.
        QVERIFY(guest.act({"click", "pushButton_handup"}));
        QVERIFY2(QTest::qWaitFor([&] { return host.listsWithHand(kGuestName, true); }, 10000),
                 qPrintable(host.tail()));

        // The host hands the role over, and takes it back from the new host.
        QVERIFY(host.fromTileMenu(guestId, "设为主持人"));
        QVERIFY2(QTest::qWaitFor([&] { return guest.lists(QString(kGuestName) + "(我,主持人)"); }, 10000),
                 qPrintable(guest.participantsText() + "\n" + guest.tail()));
        QVERIFY(guest.fromTileMenu("10001", "设为主持人"));
        QVERIFY2(QTest::qWaitFor([&] { return host.lists(QString(kHostName) + "(我,主持人)"); }, 10000),
                 qPrintable(host.tail()));

        // The host removes the other: it leaves with 808 and says so.
        QVERIFY(host.fromTileMenu(guestId, "移出教室"));
        QVERIFY2(guest.waitLog("onLeaveIndication, reason: 808"), qPrintable(guest.tail()));
        QVERIFY2(QTest::qWaitFor([&] { return guest.showsAnywhere("您已被主持人移出教室"); }, 10000),
                 qPrintable(guest.tail()));
        QVERIFY2(QTest::qWaitFor([&] { return host.participants().size() == 1; }, 10000), qPrintable(host.tail()));

        // The other comes back; the host ends the meeting: 810 and its message there.
        QVERIFY(guest.act({"click", "close_guest/pushButton_leave"}));
        QVERIFY2(guest.waitLog("loginin destroy.e"), qPrintable(guest.tail()));
        QVERIFY(guest.joinRequest(QString("id=%1&name=%2").arg(kRoom, kGuestName).toUtf8()));
        QVERIFY2(QTest::qWaitFor([&] { return guest.log().count("onJoinResult,success") == 2; }, 15000),
                 qPrintable(guest.tail()));
        QVERIFY2(QTest::qWaitFor([&] { return host.participants().size() == 2; }, 10000), qPrintable(host.tail()));
        QVERIFY(host.act({"invoke", "wndManager", "close"}));
        QVERIFY(QTest::qWaitFor([&] { return host.probe({"click", "close_master/pushButton_finish"}).value("ok").toBool(); },
                                5000));
        QVERIFY2(guest.waitLog("onLeaveIndication, reason: 810"), qPrintable(guest.tail()));
        QVERIFY2(QTest::qWaitFor([&] { return guest.showsAnywhere("主持人已结束课程"); }, 10000), qPrintable(guest.tail()));

        neitherFailed(host, guest);
    }

    // The other's camera, microphone and shared monitor reach the host's program: the
    // tile shows the camera's picture (the synthetic camera's colour, its mark moving),
    // the share view the monitor's colour until the share stops, the host's list shows
    // the other's sound above silence and the closed microphone on both sides after the
    // other's mute; a camera unpublished leaves the host's window.
    void mediaBetweenPrograms()
    {
        // A room service of its own: the meeting of the suite before was ended for good.
        m_stack.stop();
        QString error;
        QVERIFY2(m_stack.start(&error), qPrintable(error + "\n" + m_stack.logs()));
        // The other runs on an X display of its own, so that it has a monitor to share.
        orvtest::Xvfb xvfb(QStringLiteral("1280x720x24"));
        QVERIFY2(xvfb.ok(), "Xvfb did not start");
        Program host("host"), guest("guest");
        QString guestId;
        meet(host, guest, &guestId, xvfb.display());
        if (QTest::currentTestFailed())
            return;
        QTemporaryDir grabs;
        // The camera: the room window opens it at the join (else it is opened here).
        if (!QTest::qWaitFor([&] { return guest.logHas("update camera state =  true"); }, 5000))
            QVERIFY(guest.act({"click", "roomToolbarinFrame/locacamera"}));
        QString tile;
        QVERIFY2(QTest::qWaitFor([&] { return !(tile = host.tileOf(kGuestName)).isEmpty(); }, 15000),
                 qPrintable(host.tail() + guest.tail()));
        orvtest::SyntheticPicture first;
        const auto showsCamera = [&](orvtest::SyntheticPicture* seen) {
            const QImage grab = host.grab(tile, grabs.filePath("tile.png"));
            *seen = orvtest::find_synthetic_picture(grab, kCameraLook.background, kCameraLook.mark);
            // The picture fills the tile (a tile of another aspect has bars) and has its mark.
            return !grab.isNull() && seen->area.width() * 10 >= grab.width() * 8 && seen->markPixels > 20 &&
                   seen->fill > 0.9;
        };
        QVERIFY2(QTest::qWaitFor([&] { return showsCamera(&first); }, 15000),
                 qPrintable(QString("area %1x%2, mark %3 px, fill %4\n")
                                .arg(first.area.width()).arg(first.area.height()).arg(first.markPixels).arg(first.fill) +
                            host.tail()));
        // The picture moves on: the mark is somewhere else a moment later.
        orvtest::SyntheticPicture later;
        QVERIFY2(QTest::qWaitFor([&] { return showsCamera(&later) && (later.mark - first.mark).manhattanLength() >= 6; },
                                 5000),
                 qPrintable(QString("mark at %1,%2 then %3,%4").arg(first.mark.x()).arg(first.mark.y())
                                .arg(later.mark.x()).arg(later.mark.y())));

        // The share: the other's monitor, all of one colour, chosen through the room's
        // share button (and the selector, when the room has the board) and the picker,
        // fills the host's share view with that colour; stopped, the view goes.
        const QRgb shared = qRgb(0xc0, 0x30, 0x90);
        QVERIFY(paintRoot(xvfb.display(), shared));
        QVERIFY(guest.act({"click", "roomToolbarinFrame/screenshare"}));
        QVERIFY2(QTest::qWaitFor([&] {
                     if (guest.shows("toolButton_sharewnd"))
                         guest.act({"click", "toolButton_sharewnd"});
                     return guest.shows("pushButton_shared");
                 }, 10000),
                 qPrintable(guest.tail()));
        // The picker's entry of the monitor is the one chosen (a click on the chosen one,
        // when it is the only entry, would take the choice away).
        const auto monitorChosen = [&] {
            for (const QJsonValue& v : guest.widgets())
                if (v.toObject().value("t").toString() == QString::fromUtf8("桌面") && v.toObject().value("v").toBool())
                    return v.toObject().value("k").toBool();
            return false;
        };
        if (!monitorChosen())
            QVERIFY2(guest.act({"click", "=桌面"}), qPrintable(guest.tail()));
        QVERIFY2(QTest::qWaitFor(monitorChosen, 5000), qPrintable(guest.tail()));
        QVERIFY(guest.act({"click", "pushButton_shared"}));
        QVERIFY2(QTest::qWaitFor([&] { return guest.shows("sharestop"); }, 10000), qPrintable(guest.tail()));
        // The share of the picture in the host's video page that is of the colour.
        const auto sharedPart = [&] {
            const QImage grab = host.grab("videoPage");
            if (grab.isNull())
                return 0.0;
            const QRect area = orvtest::find_colour_area(grab, shared);
            return double(area.width()) * area.height() / (double(grab.width()) * grab.height());
        };
        double part = 0;
        QVERIFY2(QTest::qWaitFor([&] { return (part = sharedPart()) >= 0.3; }, 15000),
                 qPrintable(QString("the colour fills %1 of the video page\n").arg(part) + guest.output().right(1500) +
                            host.log().right(1000)));
        QVERIFY(guest.act({"click", "sharestop"}));
        QVERIFY2(QTest::qWaitFor([&] { return (part = sharedPart()) < 0.01; }, 10000),
                 qPrintable(QString("the colour still fills %1 of the video page\n").arg(part) + host.tail()));
        QVERIFY2(QTest::qWaitFor([&] { return !guest.shows("sharestop"); }, 5000), qPrintable(guest.tail()));

        // The sound: the host's list shows the other's level above silence.
        // (The other may have come in with its microphone open.)
        if (!guest.isChecked("roomToolbarinFrame", "microphone"))
            QVERIFY(guest.act({"click", "roomToolbarinFrame/microphone"}));
        QVERIFY2(QTest::qWaitFor([&] { return guest.isChecked("roomToolbarinFrame", "microphone"); }, 10000), qPrintable(guest.tail()));
        const QStringList speaking{iconKey("audio/a1.png"), iconKey("audio/a2.png"), iconKey("audio/a3.png"),
                                   iconKey("audio/a4.png")};
        QVERIFY2(QTest::qWaitFor([&] { return speaking.contains(host.audioIconOf(kGuestName)); }, 15000),
                 qPrintable(iconNamed(host.audioIconOf(kGuestName)) + "\n" + host.tail()));
        // Muted, it is silent there: both lists show the microphone closed.
        QVERIFY(guest.act({"click", "roomToolbarinFrame/microphone"}));
        const QString closed = iconKey("bt_audio_close.png");
        QVERIFY2(QTest::qWaitFor([&] { return host.audioIconOf(kGuestName) == closed; }, 10000),
                 qPrintable(iconNamed(host.audioIconOf(kGuestName)) + "\n" + host.tail()));
        QVERIFY2(QTest::qWaitFor([&] { return guest.audioIconOf(kGuestName) == closed; }, 10000),
                 qPrintable(iconNamed(guest.audioIconOf(kGuestName)) + "\n" + guest.tail()));

        // The camera unpublished leaves the host's window.
        QVERIFY(guest.act({"click", "roomToolbarinFrame/locacamera"}));
        QVERIFY2(QTest::qWaitFor([&] {
                     tile = host.tileOf(kGuestName);
                     orvtest::SyntheticPicture seen;
                     return tile.isEmpty() || !showsCamera(&seen);
                 }, 10000),
                 qPrintable(host.tail()));

        neitherFailed(host, guest);
    }

private:
    // Both programs start and join through their join requests, the host by a web
    // session into its own room, the other as a guest (its id into guestId), and each
    // lists the other. The other runs on the X display guestDisplay if one is given.
    void meet(Program& host, Program& guest, QString* guestId, const QString& guestDisplay = QString())
    {
        QVERIFY2(host.start(m_stack.webServiceUrl()), qPrintable(host.tail()));
        QVERIFY2(guest.start(m_stack.webServiceUrl(), guestDisplay), qPrintable(guest.tail()));
        const QString session = demoSession(m_stack.webServiceUrl());
        QVERIFY(!session.isEmpty());
        QVERIFY(host.joinRequest(QString("sessionId=%1&id=%2").arg(session, kRoom).toUtf8()));
        QVERIFY2(host.waitLog("onJoinResult,success"), qPrintable(host.tail() + m_stack.logs()));
        QVERIFY(guest.joinRequest(QString("id=%1&name=%2").arg(kRoom, kGuestName).toUtf8()));
        QVERIFY2(guest.waitLog("onJoinResult,success"), qPrintable(guest.tail() + m_stack.logs()));
        *guestId = guest.log().section("joined as \"", 1).section('"', 0, 0);
        QVERIFY2(guestId->startsWith("guest"), qPrintable(guest.tail()));
        QVERIFY(host.act({"click", "userslist"}));
        QVERIFY(guest.act({"click", "userslist"}));
        QVERIFY2(QTest::qWaitFor([&] { return host.participants().size() == 2; }, 10000), qPrintable(host.tail()));
        QVERIFY2(QTest::qWaitFor([&] { return guest.participants().size() == 2; }, 10000), qPrintable(guest.tail()));
    }

    // Neither program ended or left a report behind.
    void neitherFailed(Program& host, Program& guest)
    {
        QVERIFY(host.running());
        QVERIFY(guest.running());
        for (Program* p : {&host, &guest}) {
            const QString out = p->output();
            QVERIFY2(!out.contains("ERROR: AddressSanitizer") && !out.contains("runtime error:"), qPrintable(out.right(4000)));
        }
    }


    JanusStack m_stack;
};

ORV_TEST_MAIN(TestMeetingAcrossPrograms)
#include "tst_meetingacrossprograms.moc"
