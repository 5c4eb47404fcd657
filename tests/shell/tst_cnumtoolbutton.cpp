// The tool button's number badge: size, corner radius, visibility, placement.
#include "shell/apputils.h"
#include "shell/cnumtoolbutton.h"
#include "support/testsupport.h"

#include <QFontMetrics>
#include <QLabel>
#include <QtTest>

namespace {

// The result is compared with the badge's style sheet as plain text, so the order of the
// properties, the spacing and the last semicolon all have to match what the button sets.
QString radiusSheet(int px)
{
    return QStringLiteral("background-color:red;color:white;border-radius:%1px;").arg(px);
}

// The badge is a square whose side is the width of its text plus 6 pixels. The family and the size
// of 9 points must match the badge's own font, or the expected side would differ.
int badgeSide(const QString& text)
{
    return QFontMetrics(QFont(QStringLiteral("微软雅黑"), 9)).horizontalAdvance(text) + 6;
}

// Finds the label by its object name among the button's children. The button owns it, so the
// pointer is valid only as long as the button lives.
QLabel* badgeOf(CNumToolButton& button)
{
    return button.findChild<QLabel*>("lab_num_tip");
}

}  // namespace

// Each case builds its own button, drives it through setTipNum, setTipText, showTip or a resize,
// and reads the result from the child label. The button remembers its text apart from what the
// label shows, so a hidden badge has an empty label while tipText still returns the text; that is
// why several cases check both.
class TestCNumToolButton : public QObject {
    Q_OBJECT
    orvtest::TestAppDir m_app;

private slots:
    // Has to run before a font is measured, so that badgeSide and the button resolve the font
    // family in the same way.
    void initTestCase() { install_font_substitutes(); }

    void construction()
    {
        CNumToolButton button(nullptr);
        QLabel* badge = badgeOf(button);
        QVERIFY(badge);
        QCOMPARE(badge->size(), QSize(24, 12));
        // Equal minimum and maximum sizes mean that the badge has a fixed size.
        QCOMPARE(badge->minimumSize(), badge->maximumSize());
        // Asks for isHidden because the button itself is never shown here: isVisible would be
        // false for its child whatever the badge's own state.
        QVERIFY(badge->isHidden());
        QCOMPARE(badge->alignment(), Qt::AlignCenter);
        QVERIFY(button.tipText().isEmpty());
    }

    // Texts given one after the other to setTipNum; the last decides size and
    // text, the corner radius comes from the last one of 1 to 3 characters.
    void tipNum_data()
    {
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QString>("sheet");
        QTest::newRow("one digit") << QStringList{"7"} << radiusSheet(5);
        QTest::newRow("two digits") << QStringList{"42"} << radiusSheet(8);
        QTest::newRow("99+") << QStringList{"99+"} << radiusSheet(12);
        // "99+" sets radius 12 and "1000" leaves it alone, while the side is measured from "1000".
        // Size and radius can thus come from different texts.
        QTest::newRow("four characters keep the radius") << QStringList{"99+", "1000"} << radiusSheet(12);
        // With no shorter text before it, a text of four characters leaves the style sheet empty.
        QTest::newRow("four characters first") << QStringList{"1000"} << QString();
        QTest::newRow("shorter text after longer") << QStringList{"99+", "3"} << radiusSheet(5);
        QTest::newRow("Chinese text") << QStringList{"新"} << radiusSheet(5);
    }
    void tipNum()
    {
        QFETCH(QStringList, texts);
        QFETCH(QString, sheet);
        CNumToolButton button(nullptr);
        for (const QString& t : texts)
            button.setTipNum(t);
        QLabel* badge = badgeOf(button);
        const int side = badgeSide(texts.last());
        // A side of 6 would mean that the text measured zero wide, and the size comparison below
        // would then prove nothing.
        QVERIFY(side > 6);
        QCOMPARE(badge->size(), QSize(side, side));
        QCOMPARE(badge->minimumSize(), badge->maximumSize());
        QCOMPARE(badge->styleSheet(), sheet);
        QCOMPARE(badge->text(), texts.last());
        QCOMPARE(button.tipText(), texts.last());
        QVERIFY(!badge->isHidden());
    }

    void tipText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("shown");
        QTest::newRow("1") << "1" << false;
        // Blanks are ignored when the text is compared with "1", but tipText still returns " 1 "
        // with them.
        QTest::newRow("1 between blanks") << " 1 " << false;
        QTest::newRow("2") << "2" << true;
        QTest::newRow("11") << "11" << true;
        // An empty text does not hide the badge; only "1" does.
        QTest::newRow("empty") << "" << true;
    }
    void tipText()
    {
        QFETCH(QString, text);
        QFETCH(bool, shown);
        CNumToolButton button(nullptr);
        // Starts from a visible badge with a known size and style, so that "1" has to hide it and
        // setTipText can be seen to leave size and style alone.
        button.setTipNum("99+");
        const QSize before = badgeOf(button)->size();
        const QString sheet = badgeOf(button)->styleSheet();
        button.setTipText(text);
        QLabel* badge = badgeOf(button);
        QCOMPARE(!badge->isHidden(), shown);
        QCOMPARE(badge->text(), shown ? text : QString());
        QCOMPARE(badge->size(), before);
        QCOMPARE(badge->styleSheet(), sheet);
        QCOMPARE(button.tipText(), text);
    }

    // Hiding empties the label but not the button's own text, and showing again brings the badge
    // back at the size it had before.
    void showTipKeepsText()
    {
        CNumToolButton button(nullptr);
        button.setTipNum("5");
        const QSize size = badgeOf(button)->size();
        button.showTip(false);
        QVERIFY(badgeOf(button)->isHidden());
        QVERIFY(badgeOf(button)->text().isEmpty());
        QCOMPARE(button.tipText(), QString("5"));
        button.showTip(true);
        QVERIFY(!badgeOf(button)->isHidden());
        QCOMPARE(badgeOf(button)->size(), size);
    }

    void placement_data()
    {
        QTest::addColumn<QList<int>>("widths");
        QTest::addColumn<QString>("text");
        QTest::newRow("wider") << QList<int>{40, 90} << "99+";
        QTest::newRow("narrower") << QList<int>{90, 40} << "7";
        QTest::newRow("badge of construction size") << QList<int>{60} << QString();
    }
    void placement()
    {
        QFETCH(QList<int>, widths);
        QFETCH(QString, text);
        CNumToolButton button(nullptr);
        if (!text.isEmpty())
            button.setTipNum(text);
        // Qt holds back resize events until a widget is shown, so without this call the badge
        // would not be placed.
        button.show();
        QLabel* badge = badgeOf(button);
        for (int w : widths) {
            button.resize(w, 40);
            QCoreApplication::processEvents();
            // The badge sits 3 pixels from the right and the top edge. At width 60 with the
            // construction badge, 24 wide, x is 60 - 24 - 3 = 33 and y is 3.
            QCOMPARE(badge->pos(), QPoint(w - badge->width() - 3, 3));
        }
    }

    // A new text changes the size of the badge but not its top left corner; the place is worked
    // out again at the next resize. For this reason placement sets its text before it resizes.
    void setTipNumDoesNotMoveTheBadge()
    {
        CNumToolButton button(nullptr);
        button.show();
        button.resize(80, 40);
        QCoreApplication::processEvents();
        QLabel* badge = badgeOf(button);
        const QPoint at = badge->pos();
        button.setTipNum("99+");
        QCOMPARE(badge->pos(), at);
    }
};

ORV_TEST_MAIN(TestCNumToolButton)
#include "tst_cnumtoolbutton.moc"
