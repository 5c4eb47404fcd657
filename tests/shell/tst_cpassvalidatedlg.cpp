// The room-password prompt: what it hands on, when it hides, how it masks.
#include "shell/cpassvalidatedlg.h"
#include "support/testsupport.h"
#include "ui_passValidateDlg.h"

#include <QtTest>

// Drives the prompt with simulated keys and clicks and watches the confirm signal, the visibility
// and the text left in the field. Confirming sends the text and leaves the prompt open, so closing
// it is up to the receiver of the signal. Cancel empties the field and hides the prompt without a
// signal, while closing the window hides it with the text still in place. Each case makes its own
// dialog, so no text passes from one case to the next.
class TestCPassValidateDlg : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

private slots:
    void construction()
    {
        CPassValidateDlg dlg(nullptr);
        QVERIFY(dlg.isHidden());
        QCOMPARE(dlg.windowTitle(), QString::fromUtf8("请输入密码"));
        QCOMPARE(dlg.windowModality(), Qt::ApplicationModal);
        const Qt::WindowFlags flags = dlg.windowFlags();
        QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
        QVERIFY(flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QCOMPARE(dlg.form()->lineEdit_password->echoMode(), QLineEdit::Password);
        QCOMPARE(dlg.form()->btn_confirm->text(), QString::fromUtf8("确认"));
        QCOMPARE(dlg.form()->btn_cancel->text(), QString::fromUtf8("取消"));
    }

    // Return in the field and the confirm button hand on the typed text, also an
    // empty one; the prompt stays open with its text for another try.
    void confirmHandsOnTheText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("button") << "2468" << false;
        QTest::newRow("return") << "2468" << true;
        QTest::newRow("empty field") << "" << false;
        // The blanks at both ends must arrive in the signal, as a password is handed on without
        // trimming.
        QTest::newRow("spaces kept") << " a b " << true;
    }
    void confirmHandsOnTheText()
    {
        QFETCH(QString, typed);
        QFETCH(bool, byReturn);
        CPassValidateDlg dlg(nullptr);
        QSignalSpy confirmed(&dlg, SIGNAL(sig_confirm_click(QString)));
        // Shown first, so that the later isVisible check tells whether confirming hid the prompt.
        dlg.show();
        QLineEdit* field = dlg.form()->lineEdit_password;
        QTest::keyClicks(field, typed);
        if (byReturn)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::mouseClick(dlg.form()->btn_confirm, Qt::LeftButton);
        // Exactly one signal is allowed: if Return also pressed a default button, the same
        // password would be sent twice.
        QCOMPARE(confirmed.count(), 1);
        QCOMPARE(confirmed.first().first().toString(), typed);
        QVERIFY(dlg.isVisible());
        QCOMPARE(dlg.password(), typed);
        // The two rows that type "2468" give this check its force, since an unmasked field would
        // show the "2".
        QCOMPARE(field->displayText().contains(QLatin1Char('2')), false);  // masked
    }

    void cancelClearsAndHides()
    {
        CPassValidateDlg dlg(nullptr);
        QSignalSpy confirmed(&dlg, SIGNAL(sig_confirm_click(QString)));
        dlg.show();
        QTest::keyClicks(dlg.form()->lineEdit_password, "secret");
        QTest::mouseClick(dlg.form()->btn_cancel, Qt::LeftButton);
        QVERIFY(dlg.isHidden());
        QCOMPARE(confirmed.count(), 0);
        // Opened again to show that the next prompt starts with an empty field after a cancel.
        dlg.show();
        QVERIFY(dlg.password().isEmpty());

        // The window's own close keeps the text; clearPassword empties it.
        QTest::keyClicks(dlg.form()->lineEdit_password, "again");
        dlg.close();
        QVERIFY(dlg.isHidden());
        QCOMPARE(dlg.password(), QString("again"));
        dlg.clearPassword();
        QVERIFY(dlg.password().isEmpty());
    }
};

ORV_TEST_MAIN(TestCPassValidateDlg)
#include "tst_cpassvalidatedlg.moc"
