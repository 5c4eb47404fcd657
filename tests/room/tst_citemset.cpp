// The settings list row: its two labels and their fixed places.
#include "room/citemset.h"
#include "support/connectionguard.h"

#include <QLabel>
#include <QtTest>

// Qt Test runs labelsKeepTheirPlaces once for each row of its _data slot, with a new CitemSet each
// time.
class TestItemSet : public QObject {
    Q_OBJECT
private slots:
    void labelsKeepTheirPlaces_data()
    {
        QTest::addColumn<QString>("title");
        QTest::newRow("no title") << QString();
        QTest::newRow("short") << QString::fromUtf8("常规");
        QTest::newRow("wider than the label") << QString::fromUtf8("一个比标签宽得多的很长的标题文字");
    }
    void labelsKeepTheirPlaces()
    {
        QFETCH(QString, title);
        CitemSet row(nullptr);
        row.setTitle(title);
        // Shown before the geometry is read, since showing a widget applies any pending layout,
        // which could move the labels.
        row.show();
        auto* icon = row.findChild<QLabel*>("labicon");
        auto* label = row.findChild<QLabel*>("labtitle");
        // QVERIFY leaves the function on failure, so the lines below do not use a null label.
        QVERIFY(icon && label);
        QVERIFY(icon->text().isEmpty() && icon->pixmap() == nullptr);
        QCOMPARE(icon->geometry(), QRect(10, 10, 20, 15));
        QCOMPARE(label->geometry(), QRect(40, 10, 60, 15));  // clipped, never grown
        QCOMPARE(label->text(), title);
        QCOMPARE(label->parentWidget(), &row);
    }
};

ORV_TEST_MAIN(TestItemSet)
#include "tst_citemset.moc"
