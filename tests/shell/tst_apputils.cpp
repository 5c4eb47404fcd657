// Texts by key with their cache, style sheets, centring and code-page conversion.
#include "shell/apputils.h"
#include "support/testsupport.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QWidget>
#include <QtTest>

// Checks the shared helpers for eliding, text lookup, style sheets, centring and fonts against
// results written out by hand. Qt Test runs a slot once per row of the table that its _data twin
// fills, and QFETCH picks the columns up by name. m_app supplies the application folder that
// app_dir_path() must report, and the lookup and style sheet tests write their files below it. A
// text file that parsed once stays cached by the code under test, so the tests that write such
// files use separate names.
class TestAppUtils : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

    // Replaces the file whole, and the QFile destructor flushes it before the caller's next
    // lookup. A failed QVERIFY here marks the test as failed but returns from this helper alone,
    // so the calling slot runs on.
    void write(const QString& file, const QByteArray& content)
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(content);
    }

private slots:
    // Widths are counted in characters of a font whose every character is as wide
    // ("M" in a fixed-pitch font), so that a row reads as the text the user sees.
    void elisionKeepsTheEnd_data()
    {
        // The columns are the text, how many characters at its end to keep, the room in
        // characters, and the result. With 14 characters of room and the 9 of "(me,host)" kept, 5
        // remain: four letters and the ellipsis, "Alex…(me,host)".
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("chars");
        QTest::addColumn<QString>("shown");
        const QString e = QString(QChar(0x2026));
        QTest::newRow("fits") << "Anna(me,host)" << 9 << 13 << "Anna(me,host)";
        QTest::newRow("fits with room") << "Anna" << 0 << 20 << "Anna";
        QTest::newRow("name cut, marks kept") << "Alexandra(me,host)" << 9 << 14 << "Alex" + e + "(me,host)";
        QTest::newRow("one letter left") << "Alexandra(me,host)" << 9 << 11 << "A" + e + "(me,host)";
        // With room for 8 the 9 kept characters cannot fit, so the end is given up and the text is
        // cut on the right: seven letters and the ellipsis.
        QTest::newRow("marks alone do not fit") << "Alexandra(me,host)" << 9 << 8 << "Alexand" + e;
        QTest::newRow("nothing kept") << "Alexandra" << 0 << 6 << "Alexa" + e;
        QTest::newRow("file name kept") << "/home/user/boards/board_1.png" << 11 << 16 << "/hom" + e + "board_1.png";
        // A keep count beyond the text's length must not index outside it; the result is the same
        // plain cut as with nothing kept.
        QTest::newRow("keep longer than text") << "Alexandra" << 40 << 6 << "Alexa" + e;
    }
    void elisionKeepsTheEnd()
    {
        QFETCH(QString, text);
        QFETCH(int, keep);
        QFETCH(int, chars);
        QFETCH(QString, shown);
        QFont font(QStringLiteral("DejaVu Sans Mono"), 10);
        font.setStyleHint(QFont::Monospace);
        const QFontMetrics metrics(font);
        const int m = metrics.horizontalAdvance(QLatin1Char('M'));
        // The rows count the ellipsis as one character, so their numbers hold only if it is
        // exactly as wide as "M". Checking that first tells a missing font apart from a wrong
        // result.
        QVERIFY2(metrics.horizontalAdvance(QString(QChar(0x2026))) == m, "no fixed-pitch font with the ellipsis");
        const QString result = elided_keeping_end(text, keep, metrics, chars * m);
        QCOMPARE(result, shown);
        QVERIFY(metrics.horizontalAdvance(result) <= chars * m);
    }

    void elidedLabelShowsTheWholeTextAsToolTip()
    {
        QLabel label;
        label.setFixedWidth(60);
        const QString name = QString::fromUtf8("<b>非常非常长的名字</b>(我,主持人)");
        // The 7 kept characters are the bracketed marks at the end of the name. At 60 pixels they
        // may or may not fit, depending on the font, so the checks below accept either the marks
        // or a trailing ellipsis.
        set_elided_text(&label, name, 7);
        QVERIFY(label.text() != name);
        QVERIFY(label.text().endsWith(QString::fromUtf8("(我,主持人)")) || label.text().endsWith(QChar(0x2026)));
        QVERIFY(label.fontMetrics().horizontalAdvance(label.text()) <= label.contentsRect().width());
        // Markup in the name stays text in the tool tip.
        QVERIFY(label.toolTip().contains(name.toHtmlEscaped()));
        // The same label is used again with ample room: the full name must return, and the tool
        // tip left by the first call must be cleared rather than linger.
        label.setFixedWidth(600);
        set_elided_text(&label, name, 7);
        QCOMPARE(label.text(), name);
        QCOMPARE(label.toolTip(), QString());
    }

    void appDirEndsWithSlash()
    {
        QCOMPARE(app_dir_path(), m_app.path());
        QVERIFY(app_dir_path().endsWith('/'));
    }

    void lookups_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("expected");
        // The dot belongs to the key and does not lead into a nested object, so "orv3" alone finds
        // nothing. Values that are not strings, such as 5 or an object, give an empty string and
        // are not converted.
        QTest::newRow("whole dotted key") << "orv3.note" << QString::fromUtf8("提示");
        QTest::newRow("first part is no path") << "orv3" << QString();
        QTest::newRow("number") << "num" << QString();
        QTest::newRow("object") << "obj" << QString();
        QTest::newRow("missing") << "orv3.none" << QString();
    }
    void lookups()
    {
        QFETCH(QString, key);
        QFETCH(QString, expected);
        const QString file = m_app.path() + "texts-lookup.json";
        // Each row writes identical content, so it makes no difference whether the lookup parses
        // the file again or answers from the cache.
        write(file, QString::fromUtf8("{\"orv3.note\":\"提示\",\"num\":5,\"obj\":{\"a\":\"b\"}}").toUtf8());
        QCOMPARE(read_json_string_value(file, key), expected);
    }

    void goodFileIsCachedBrokenOneRetried()
    {
        const QString file = m_app.path() + "texts-cache.json";
        // The steps below depend on their order: a missing or broken file must leave nothing in
        // the cache, and the first good parse fixes the answer at "v1", even after the file is
        // changed or removed.
        QFile::remove(file);
        QCOMPARE(read_json_string_value(file, "k"), QString());      // no file yet
        write(file, "{\"k\": ");                                     // broken
        QCOMPARE(read_json_string_value(file, "k"), QString());
        write(file, "{\"k\":\"v1\"}");                               // mended: found on the next lookup
        QCOMPARE(read_json_string_value(file, "k"), QString("v1"));
        write(file, "{\"k\":\"v2\"}");                               // a good file is parsed once
        QCOMPARE(read_json_string_value(file, "k"), QString("v1"));
        QFile::remove(file);
        QCOMPARE(read_json_string_value(file, "k"), QString("v1"));
        QCOMPARE(read_json_string_value(QString(), "k"), QString());
    }

    void shippedTextsCoverTheirKeys()
    {
        QCOMPARE(get_string_var("orv3.note"), QString::fromUtf8("提示"));
        // The wording of this text is free to change; just its presence is checked.
        QVERIFY(!get_string_var("orv3.confirm").isEmpty());
    }

    void styleSheets()
    {
        // The placeholder is followed directly by "custom", without a slash, because the folder
        // put in its place already ends with one.
        m_app.writeFile("custom/qss/test.qss", "QLabel{image:url(ABSOLUTE_PATHcustom/images/a.png);}");
        QCOMPARE(read_qss_file("custom/qss/test.qss"),
                 "QLabel{image:url(" + app_dir_path() + "custom/images/a.png);}");
        QCOMPARE(read_qss_file("custom/qss/missing.qss"), QString());
        QVERIFY(!read_qss_file("custom/qss/loginframe.qss").isEmpty());
    }

    // The box is centred on the anchor first and then moved onto the screen. At the bottom right,
    // x is 1700 + (362 - 647) / 2 = 1558, beyond the last position that fits, 1920 - 647 = 1273,
    // so 1273 is expected.
    void centringStaysOnTheScreen_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QPoint>("expected");
        const QRect full(0, 0, 1920, 1080);
        QTest::newRow("inside") << QRect(448, 284, 1024, 550) << QSize(438, 271) << full << QPoint(741, 423);
        QTest::newRow("owner at the left edge") << QRect(-200, 300, 362, 641) << QSize(647, 404) << full
                                                << QPoint(0, 418);
        QTest::newRow("owner at the bottom right") << QRect(1700, 900, 362, 641) << QSize(647, 404) << full
                                                   << QPoint(1273, 676);
        // A box of 2000 by 1200 cannot fit, and aligning its far edges would give (-80, -120). The
        // top left corner wins, which keeps the start of the box visible.
        QTest::newRow("larger than the screen") << QRect(0, 0, 800, 600) << QSize(2000, 1200) << full << QPoint(0, 0);
        // The limits are the screen's own edges, not zero: the centred x of 1800 moves right to
        // 1920, where this screen begins.
        QTest::newRow("second screen") << QRect(1900, 100, 400, 300) << QSize(600, 200) << QRect(1920, 0, 1280, 720)
                                       << QPoint(1920, 150);
        QTest::newRow("below a top panel") << QRect(100, 0, 300, 40) << QSize(200, 200) << QRect(0, 30, 1280, 690)
                                           << QPoint(150, 30);
        // An empty screen rectangle switches the limits off, so the negative x of -200 + (100 -
        // 300) / 2 = -300 stays.
        QTest::newRow("no screen known") << QRect(-200, 0, 100, 100) << QSize(300, 100) << QRect() << QPoint(-300, 0);
    }
    void centringStaysOnTheScreen()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, size);
        QFETCH(QRect, screen);
        QFETCH(QPoint, expected);
        QCOMPARE(centred_within(anchor, size, screen), expected);
    }

    // A widget inside a window is taken where it is on the screen, not where it is in
    // its window (which put boxes near the screen's top-left corner).
    void centringOverAWidgetInsideAWindow()
    {
        QWidget window;
        window.setGeometry(200, 100, 600, 400);
        auto* inner = new QWidget(&window);
        inner->setGeometry(50, 40, 300, 200);
        QWidget box;
        box.resize(100, 50);
        int x = -1, y = -1;
        center_over(inner, &box, &x, &y);
        const QPoint origin = inner->mapToGlobal(QPoint(0, 0));
        // The offset is half of the spare room: (300 - 100) / 2 = 100 and (200 - 50) / 2 = 75.
        QCOMPARE(QPoint(x, y), origin + QPoint(100, 75));
        // If the window sat at the screen's origin, global and in-window positions would be equal
        // and the comparison above could not tell them apart.
        QVERIFY(origin != QPoint(50, 40));
    }

    void centring_data()
    {
        QTest::addColumn<QRect>("anchor");
        QTest::addColumn<QSize>("widget");
        QTest::addColumn<QPoint>("expected");
        // Halves are cut toward zero: (400 - 281) / 2 gives 59, so x is 159. In the last row (100
        // - 281) / 2 gives -90, so x is 10, where rounding down would give 9.
        QTest::newRow("truncates") << QRect(100, 0, 400, 100) << QSize(281, 100) << QPoint(159, 0);
        QTest::newRow("box over window") << QRect(100, 100, 1000, 600) << QSize(280, 110) << QPoint(460, 345);
        QTest::newRow("wider than anchor") << QRect(100, 50, 100, 10) << QSize(281, 11) << QPoint(10, 50);
    }
    void centring()
    {
        QFETCH(QRect, anchor);
        QFETCH(QSize, widget);
        QFETCH(QPoint, expected);
        QWidget a, w;
        a.setGeometry(anchor);
        w.resize(widget);
        int x = -1, y = -1;
        center_over(&a, &w, &x, &y);
        QCOMPARE(QPoint(x, y), expected);
        // Without an anchor the outputs must be left as they were, so the position from the call
        // before is expected again.
        center_over(nullptr, &w, &x, &y);
        QCOMPARE(QPoint(x, y), expected);
    }

    void interfaceFontHasChineseGlyphs()
    {
        install_font_substitutes();
        const QFont font(ui_font_family(), 16);
        // The interface family is expected to be replaced by an installed one, so the resolved
        // name must differ from the requested one; on failure the message shows what was resolved.
        QVERIFY2(QFontInfo(font).family() != ui_font_family(), qPrintable(QFontInfo(font).family()));
        QVERIFY(QFontMetrics(font).inFont(QChar(0x4F1A)));  // 会
    }

    void utf8ToLocal()
    {
        const QByteArray text = QString::fromUtf8("会议 room").toUtf8();
        // The expected bytes come from Qt's own conversion, so the test follows the locale it runs
        // in rather than assuming one encoding.
        QCOMPARE(QByteArray::fromStdString(utf8_to_local(text.constData())), QString::fromUtf8("会议 room").toLocal8Bit());
    }
};

ORV_TEST_MAIN(TestAppUtils)
#include "tst_apputils.moc"
