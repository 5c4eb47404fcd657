// The update answer's decisions, the maintenance-tool controller, and the handler
// (a stand-in tool in the application directory records how it was started).
#include "shell/apputils.h"
#include "shell/msgbox.h"
#include "shell/updatecheck.h"
#include "standin.h"
#include "support/testsupport.h"
#include "sys/updatecontroller.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using QtAutoUpdater::UpdateController;

// Needed before UpdateAction can be a column type in decisions_data(), and it has to stand outside
// any namespace.
Q_DECLARE_METATYPE(UpdateAction)

namespace {

// The maintenance tool's stand-in records the working directory, then the arguments.
void writeTool(const QString& path)
{
    standin::install(path, standin::WorkingDirAndArguments);
}

UpdateInfo answer(int ret, bool must, bool need, const QString& msg = QString())
{
    UpdateInfo info;
    info.ret = ret;
    info.must_upgrade = must;
    info.need_upgrade = need;
    info.msg = msg;
    return info;
}

}  // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

    QString callsDir() const { return m_app.file("calls"); }
    void clearCalls() { QDir(callsDir()).removeRecursively(); }

    QList<QStringList> calls() const { return standin::calls(callsDir()); }

    // Searches only direct children of the application object, where the handler's controller is
    // expected. The controllers that the tests create have another parent or none, so they are not
    // counted.
    QList<UpdateController*> controllers() const
    {
        return QCoreApplication::instance()->findChildren<UpdateController*>(QString(), Qt::FindDirectChildrenOnly);
    }

    // Starts the tool directly with a level the handler never uses, waits for it,
    // then returns every start recorded since clearCalls().
    QList<QStringList> callsAfterSentinel()
    {
        UpdateController sentinel(maintenance_tool_path(), nullptr);
        // QVERIFY expands to a plain return on failure, which does not compile in a function that
        // returns a value, so it is wrapped in a lambda. A failure ends only the lambda, and the
        // function goes on.
        [&] { QVERIFY(sentinel.start(UpdateController::ProgressLevel)); }();
        // Level 4 marks the sentinel's own record. A result of one entry therefore means that the
        // handler started nothing, which could not be told from an empty folder alone.
        return standin::callsUpTo(callsDir(), [](const QStringList& call) { return call.contains("--display-level=4"); });
    }

private slots:
    void initTestCase()
    {
        install_font_substitutes();
#ifndef Q_OS_WIN
        QCOMPARE(maintenance_tool_path(), m_app.file("maintenancetool"));
#endif
        writeTool(maintenance_tool_path());
    }

    void init() { clearCalls(); }

    void decisions_data()
    {
        QTest::addColumn<int>("ret");
        QTest::addColumn<bool>("must");
        QTest::addColumn<bool>("need");
        QTest::addColumn<UpdateAction>("action");
        // With code 0 the must flag wins over the need flag. Code -1 shows an error whatever the
        // flags say, and other codes give None: 10004 with both flags set still asks for nothing.
        QTest::newRow("must and need") << 0 << true << true << UpdateAction::Required;
        QTest::newRow("must only") << 0 << true << false << UpdateAction::Required;
        QTest::newRow("need only") << 0 << false << true << UpdateAction::Advised;
        QTest::newRow("neither") << 0 << false << false << UpdateAction::None;
        QTest::newRow("failed check with flags") << -1 << true << true << UpdateAction::ShowError;
        QTest::newRow("failed check") << -1 << false << false << UpdateAction::ShowError;
        QTest::newRow("service error code") << 10004 << true << true << UpdateAction::None;
        QTest::newRow("network error code") << 3 << false << true << UpdateAction::None;
    }
    void decisions()
    {
        QFETCH(int, ret);
        QFETCH(bool, must);
        QFETCH(bool, need);
        QFETCH(UpdateAction, action);
        QCOMPARE(update_action(answer(ret, must, need)), action);
    }

    void controllerStartsTool_data()
    {
        QTest::addColumn<int>("level");
        QTest::newRow("required") << int(UpdateController::AutomaticLevel);
        QTest::newRow("advised") << int(UpdateController::InfoLevel);
    }
    void controllerStartsTool()
    {
        QFETCH(int, level);
        QObject parent;
        UpdateController controller(maintenance_tool_path(), &parent);
        QCOMPARE(controller.parent(), &parent);
        QVERIFY(controller.start(UpdateController::DisplayLevel(level)));
        // The tool runs as its own process, so its record appears some time after start() has
        // returned.
        QTRY_VERIFY_WITH_TIMEOUT(!calls().isEmpty(), 10000);
        const QStringList call = calls().first();
        // Both sides are made canonical, since the temporary folder may be reached through a
        // symbolic link. Entry 0 of a record is the working directory, and the arguments follow.
        QCOMPARE(QDir(call.value(0)).canonicalPath(), QDir(m_app.path()).canonicalPath());
        QCOMPARE(call.mid(1), (QStringList{"--updater", QString("--display-level=%1").arg(level)}));
    }

    // Only an executable file at an absolute path is started: never one found
    // through the working directory.
    void controllerRefuses_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("relative path beside the working directory") << "relative";
        QTest::newRow("missing tool") << "missing";
        QTest::newRow("not executable") << "plain";
        QTest::newRow("a folder") << "folder";
        QTest::newRow("empty path") << "empty";
    }
    void controllerRefuses()
    {
        QFETCH(QString, what);
        QTemporaryDir other;
        // A working tool lies in the very folder made current below, so the relative row would
        // start it if the path were resolved there.
        writeTool(other.path() + "/maintenancetool");
        const QString oldCwd = QDir::currentPath();
        QDir::setCurrent(other.path());
        QString path;
        if (what == "relative") {
            path = "./maintenancetool";
        } else if (what == "missing") {
            path = other.path() + "/absent";
        } else if (what == "plain") {
            path = other.path() + "/plain";
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // The same script as the working tool but without the right to execute, so only that
            // right can be the reason for refusing it.
            f.write(standin::script(standin::WorkingDirAndArguments));
        } else if (what == "folder") {
            path = other.path();
        }
        UpdateController controller(path, nullptr);
        const bool started = controller.start(UpdateController::AutomaticLevel);
        // Gives a tool started against the rules time to leave its record. The working directory
        // is then restored before the checks, which return early on failure.
        QTest::qWait(200);
        QDir::setCurrent(oldCwd);
        QVERIFY(!started);
        QVERIFY(!QDir(other.path() + "/calls").exists());
    }

    void errorAnswerShowsBox()
    {
        QString title, text, name;
        bool cancelVisible = true;
        orvtest::answer_modal([&](QWidget* w) {
            auto* box = qobject_cast<MsgBox*>(w);
            QVERIFY(box);
            title = box->windowTitle();
            text = box->textLabel()->text();
            name = box->objectName();
            cancelVisible = box->cancelButton()->isVisible();
            box->okButton()->click();
        });
        // Blocks until the handler above clicks OK, so title, text and the rest are filled in when
        // the next line runs.
        on_check_update_result(true, answer(-1, true, true, QString::fromUtf8("版本检查失败 <b>x</b>")));
        QCOMPARE(title, get_string_var("orv3.note"));
        QVERIFY(!title.isEmpty());
        // The tags must come through unchanged in the label's text; the message is not stripped or
        // escaped on its way to the box.
        QCOMPARE(text, QString::fromUtf8("版本检查失败 <b>x</b>"));
        QCOMPARE(name, QString("error"));
        QVERIFY(!cancelVisible);
        QVERIFY(controllers().isEmpty());
        const QList<QStringList> recorded = callsAfterSentinel();
        QCOMPARE(recorded.size(), 1);
    }

    void quietAnswers_data()
    {
        QTest::addColumn<int>("ret");
        QTest::addColumn<bool>("must");
        QTest::addColumn<bool>("need");
        QTest::newRow("no update") << 0 << false << false;
        QTest::newRow("service error code") << 10004 << true << true;
        QTest::newRow("other code") << 1 << false << true;
    }
    void quietAnswers()
    {
        QFETCH(int, ret);
        QFETCH(bool, must);
        QFETCH(bool, need);
        bool boxSeen = false;
        orvtest::answer_modal(
            [&](QWidget* w) {
                boxSeen = true;
                w->close();
            },
            nullptr, 300);
        on_check_update_result(true, answer(ret, must, need, "should not show"));
        // Leaves time for a box that opens late before boxSeen is checked.
        QTest::qWait(350);
        QVERIFY(!boxSeen);
        QVERIFY(controllers().isEmpty());
        const QList<QStringList> recorded = callsAfterSentinel();
        QCOMPARE(recorded.size(), 1);
        QCOMPARE(recorded.first().value(2), QString("--display-level=4"));
    }

    // Runs last: the first answer asking for an update starts the tool from the
    // application directory; later answers create no second controller.
    void oneControllerPerRun()
    {
        // The controller stays under the application object after this call, so the tests that
        // expect controllers() to be empty have to run earlier.
        on_check_update_result(false, answer(0, true, true));
        QTRY_VERIFY_WITH_TIMEOUT(!calls().isEmpty(), 10000);
        QCOMPARE(controllers().size(), 1);
        QCOMPARE(controllers().first()->maintenanceToolPath(), maintenance_tool_path());
        on_check_update_result(true, answer(0, false, true));
        on_check_update_result(true, answer(0, true, false));
        QCOMPARE(controllers().size(), 1);
        const QList<QStringList> recorded = callsAfterSentinel();
        // One start from the first answer and one from the sentinel; the two later answers must
        // add none.
        QCOMPARE(recorded.size(), 2);
        // Counted over all records, so the check does not depend on which of the two was recorded
        // first.
        int required = 0;
        for (const QStringList& call : recorded) {
            QCOMPARE(QDir(call.value(0)).canonicalPath(), QDir(m_app.path()).canonicalPath());
            if (call.mid(1) == QStringList{"--updater", "--display-level=0"})
                ++required;
        }
        QCOMPARE(required, 1);
    }
};

ORV_TEST_MAIN(TestUpdateCheck)
#include "tst_updatecheck.moc"
