// The rename dialog: names held to 16 bytes of GB18030 while typed, trimmed and
// refused when empty on confirm, the prompt and the error line.
#include "room/csetnamedlg.h"
#include "support/connectionguard.h"
#include "ui_setnamedlg.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

// Each test builds its own dialog, works the form's widgets directly and reads the outcome from
// getName(), label_tips and the finished signal, so the tests do not depend on their order.
class TestSetNameDlg : public QObject {
    Q_OBJECT
private slots:
    void form()
    {
        CSetNameDlg dlg(nullptr, "Neo");
        QCOMPARE(dlg.windowTitle(), QString::fromUtf8("改名"));
        QCOMPARE(dlg.size(), QSize(279, 170));
        // Equal minimum and maximum sizes keep the user from resizing the dialog.
        QCOMPARE(dlg.minimumSize(), QSize(279, 170));
        QCOMPARE(dlg.maximumSize(), QSize(279, 170));
        // maxLength counts UTF-16 units, not bytes: 16 Chinese characters would pass it with 32
        // bytes. The byte rule is therefore checked separately in typing().
        QCOMPARE(dlg.form()->lineEdit->maxLength(), 16);
        QVERIFY(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(dlg.windowFlags() & Qt::WindowCloseButtonHint);
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(dlg.windowFlags() & Qt::WindowMaximizeButtonHint));
        QCOMPARE(dlg.getName(), QString("Neo"));
    }

    // The name stands between straight double quotes, as plain text, also when empty.
    void prompt_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << QString("Neo");
        QTest::newRow("empty") << QString();
        // Automatic format detection would take this name for rich text and hide its tags, hence
        // the check for Qt::PlainText in prompt().
        QTest::newRow("markup") << QString("<b>x</b>");
        QTest::newRow("chinese") << QString::fromUtf8("张三");
    }
    void prompt()
    {
        QFETCH(QString, name);
        CSetNameDlg dlg(nullptr, name);
        QCOMPARE(dlg.form()->label->text(), QString::fromUtf8("修改用户") + "\"" + name + "\"" + QString::fromUtf8("名字"));
        QCOMPARE(dlg.form()->label->textFormat(), Qt::PlainText);
    }

    // Typing: the text is cut from its end until its GB18030 form fits into 16 bytes.
    void typing_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::newRow("short") << QString("abc") << QString("abc");
        QTest::newRow("16 ascii") << QString("abcdefghijklmnop") << QString("abcdefghijklmnop");
        QTest::newRow("20 ascii pasted") << QString("abcdefghijklmnopqrst") << QString("abcdefghijklmnop");
        QTest::newRow("8 chinese") << QString::fromUtf8("一二三四五六七八") << QString::fromUtf8("一二三四五六七八");
        QTest::newRow("10 chinese") << QString::fromUtf8("一二三四五六七八九十") << QString::fromUtf8("一二三四五六七八");
        // One byte and eight times two make 17. Dropping the last character leaves 15, and the
        // sixteenth byte stays unused.
        QTest::newRow("odd byte left") << QString::fromUtf8("a一二三四五六七八") << QString::fromUtf8("a一二三四五六七");
        // A four-byte character outside the BMP goes whole, never half a surrogate pair.
        QTest::newRow("emoji") << (QString("abcdefghijklm") + QString::fromUcs4(U"\U0001F600")) << QString("abcdefghijklm");
        // Twelve letters and a four-byte character make exactly 16 bytes and stay; the row above
        // has 17 and loses the whole character.
        QTest::newRow("emoji fits") << (QString("abcdefghijkl") + QString::fromUcs4(U"\U0001F600"))
                                    << (QString("abcdefghijkl") + QString::fromUcs4(U"\U0001F600"));
    }
    void typing()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        CSetNameDlg dlg(nullptr, "Neo");
        QLineEdit* edit = dlg.form()->lineEdit;
        edit->setMaxLength(32767);  // let the pasted text reach the byte rule
        edit->setText(typed);
        // setText() does not emit textEdited, which QLineEdit keeps for user edits, so the test
        // emits it to set off the cut.
        emit edit->textEdited(edit->text());
        QCOMPARE(edit->text(), kept);
        QVERIFY(name_byte_length(edit->text()) <= 16);
        // The position counts UTF-16 units, so for "emoji fits" it is 12 + 2 = 14, not 13.
        QCOMPARE(edit->cursorPosition(), kept.size());
    }

    // Typed by keys through the form's own limits.
    void typingByKeys()
    {
        // The maxLength of 16 stays in place here. Nine characters pass it, but their 18 bytes do
        // not pass the byte rule, so the ninth is cut.
        CSetNameDlg dlg(nullptr, "Neo");
        dlg.show();
        QLineEdit* edit = dlg.form()->lineEdit;
        for (const QChar c : QString::fromUtf8("一二三四五六七八九")) {
            // The key code is 0 because the line edit inserts the event's text, which can hold
            // characters that have no Qt key code.
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(edit, &press);
        }
        QCOMPARE(edit->text(), QString::fromUtf8("一二三四五六七八"));
    }

    // Confirming: spaces trimmed (inner ones stay), empty refused with its message.
    void confirm_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closes");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("tip");
        const QString empty = QString::fromUtf8("用户名不能为空！");
        const QString range = QString::fromUtf8("用户名长度范围:1~16个字符");
        QTest::newRow("plain") << QString("Trinity") << true << QString("Trinity") << QString();
        QTest::newRow("trimmed") << QString("  Mr Smith \t") << true << QString("Mr Smith") << QString();
        QTest::newRow("only spaces") << QString("    ") << false << QString("Neo") << empty;
        QTest::newRow("nothing") << QString("") << false << QString("Neo") << empty;
        // 17 bytes, one too many. Unlike the empty rows, getName() then returns the refused text
        // and not "Neo", so the name alone does not tell whether the dialog was accepted.
        QTest::newRow("set past the typing rule") << QString("abcdefghijklmnopq") << false << QString("abcdefghijklmnopq") << range;
    }
    void confirm()
    {
        QFETCH(QString, text);
        QFETCH(bool, closes);
        QFETCH(QString, name);
        QFETCH(QString, tip);
        CSetNameDlg dlg(nullptr, "Neo");
        dlg.show();
        // With the form's limit of 16, setText() would shorten the 17-letter row and the range
        // message could not appear. As setText() emits no textEdited, the typing cut does not step
        // in either.
        dlg.form()->lineEdit->setMaxLength(32767);
        dlg.form()->lineEdit->setText(text);
        QSignalSpy finished(&dlg, SIGNAL(finished(int)));
        dlg.form()->pushButton_ok->click();
        // This comparison also guards the next one: if no signal came, the test ends here and does
        // not call first() on an empty list.
        QCOMPARE(finished.count(), closes ? 1 : 0);
        if (closes)
            QCOMPARE(finished.first().first().toInt(), 1);
        QCOMPARE(dlg.isVisible(), !closes);
        QCOMPARE(dlg.getName(), name);
        QCOMPARE(dlg.form()->label_tips->text(), tip);
    }

    // A press into the line edit after an error clears the error.
    void pressClearsTip()
    {
        CSetNameDlg dlg(nullptr, "Neo");
        dlg.show();
        // Nothing is typed first, so the error depends on the line edit starting without the
        // current name in it.
        dlg.form()->pushButton_ok->click();
        QVERIFY(!dlg.form()->label_tips->text().isEmpty());
        QTest::mouseClick(dlg.form()->lineEdit, Qt::LeftButton);
        QVERIFY(dlg.form()->label_tips->text().isEmpty());
    }

    // Escape gives result 0 and keeps the name.
    void escapeCancels()
    {
        CSetNameDlg dlg(nullptr, "Neo");
        dlg.show();
        dlg.form()->lineEdit->setText("Other");
        QSignalSpy finished(&dlg, SIGNAL(finished(int)));
        // The key goes to the line edit, which has the dialog handle it as a cancel. "Other" was
        // never confirmed, so getName() still gives the name passed in.
        QTest::keyClick(dlg.form()->lineEdit, Qt::Key_Escape);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().toInt(), 0);
        QCOMPARE(dlg.getName(), QString("Neo"));
    }
};

ORV_TEST_MAIN(TestSetNameDlg)
#include "tst_csetnamedlg.moc"
