// Placement, paging and sizing rules of tiles, grid pages, strips and the floating
// window, and where a frame is painted in its tile.
#include "video/videorules.h"

#include "support/connectionguard.h"

#include <QtTest>

using namespace videorules;

// Test columns keep their values as meta-types, so the row and column pair's type is declared
// here, at global scope and ahead of the first column that uses it.
Q_DECLARE_METATYPE(QList<int>)

class TestVideoRules : public QObject {
    Q_OBJECT
private slots:
    // QtTest runs this table function first, then galleryPlacement once per row. The expected
    // column counts are the side of the smallest square that holds the tiles, up to 5: 5 tiles
    // need 3 columns, 10 need 4, 17 need 5, and 26 stay at 5 and spill into a sixth row.
    void galleryPlacement_data()
    {
        // Tiles on the page, then row and column of each tile.
        QTest::addColumn<int>("tiles");
        QTest::addColumn<int>("columns");
        QTest::addColumn<QList<int>>("lastCell");  // row, column of the last tile
        QTest::newRow("1") << 1 << 1 << QList<int>{0, 0};
        QTest::newRow("2") << 2 << 2 << QList<int>{0, 1};
        QTest::newRow("4") << 4 << 2 << QList<int>{1, 1};
        QTest::newRow("5") << 5 << 3 << QList<int>{1, 1};
        QTest::newRow("9") << 9 << 3 << QList<int>{2, 2};
        QTest::newRow("10") << 10 << 4 << QList<int>{2, 1};
        QTest::newRow("16") << 16 << 4 << QList<int>{3, 3};
        QTest::newRow("17") << 17 << 5 << QList<int>{3, 1};
        // Cells count from 0: the last of 26 tiles has index 25, and with 5 columns that is row 25
        // / 5 = 5, column 0.
        QTest::newRow("26") << 26 << 5 << QList<int>{5, 0};
    }
    void galleryPlacement()
    {
        QFETCH(int, tiles);
        QFETCH(int, columns);
        QFETCH(QList<int>, lastCell);
        QCOMPARE(galleryColumns(tiles), columns);
        // The last tile's index is tiles - 1. A failed QCOMPARE leaves the function, so from here
        // on columns equals what galleryColumns returned.
        const Cell c = galleryCell(tiles - 1, columns);
        QCOMPARE(c.row, lastCell[0]);
        QCOMPARE(c.column, lastCell[1]);
        // Row by row: no two tiles share a cell and no cell is left out before the last.
        QSet<int> seen;
        for (int k = 0; k < tiles; ++k) {
            const Cell ck = galleryCell(k, columns);
            // The column bound keeps the number built below unique per cell: with 3 columns, a
            // stray cell (0, 3) would give 3, the same as the valid cell (1, 0).
            QVERIFY(ck.column < columns);
            seen.insert(ck.row * columns + ck.column);
        }
        // As many different numbers as tiles means that no cell was used twice. Together with a
        // highest number of tiles - 1, cells counted from 0 then fill the grid without a gap. Each
        // row has at least one tile, so max_element has an element to point at.
        QCOMPARE(seen.size(), tiles);
        QCOMPARE(*std::max_element(seen.begin(), seen.end()), tiles - 1);
    }

    // Capacity is rows times columns with two exceptions: 0x0 and 1x1 both give a page of 9, and
    // products above 26 are cut to it, so 6x6 = 36 becomes 26.
    void capacity_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("capacity");
        QTest::newRow("unset") << 0 << 0 << 9;
        QTest::newRow("one") << 1 << 1 << 9;
        QTest::newRow("2x2") << 2 << 2 << 4;
        QTest::newRow("4x4") << 4 << 4 << 16;
        QTest::newRow("5x5") << 5 << 5 << 25;
        QTest::newRow("6x6 caps at 26") << 6 << 6 << 26;
        QTest::newRow("10x10 caps at 26") << 10 << 10 << 26;
    }
    void capacity()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, capacity);
        QCOMPARE(pageCapacity(rows, cols), capacity);
    }

    // The index counts from 0. A left arrow needs a page before it (index > 0), a right arrow one
    // after it (index < count - 1). With no pages the index is -1 and the count 0, so -1 < -1
    // fails and neither arrow shows.
    void pageArrowsTable_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("right");
        QTest::newRow("one page") << 0 << 1 << false << false;
        QTest::newRow("first of two") << 0 << 2 << false << true;
        QTest::newRow("second of two") << 1 << 2 << true << false;
        QTest::newRow("middle of three") << 1 << 3 << true << true;
        QTest::newRow("no pages") << -1 << 0 << false << false;
    }
    void pageArrowsTable()
    {
        QFETCH(int, index);
        QFETCH(int, count);
        QFETCH(bool, left);
        QFETCH(bool, right);
        const Arrows a = pageArrows(index, count);
        QCOMPARE(a.left, left);
        QCOMPARE(a.right, right);
    }

    // The rows agree with the number of whole 220-pixel tiles that fit the width, less two, held
    // between 1 and 4: 1100 / 220 = 5 gives 3, 2000 gives 7 and is cut to 4, and 200 or 0 still
    // gives 1.
    void stripWidths_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("perPage");
        QTest::newRow("1320") << 1320 << 4;
        QTest::newRow("2000") << 2000 << 4;
        QTest::newRow("1100") << 1100 << 3;
        QTest::newRow("880") << 880 << 2;
        QTest::newRow("660") << 660 << 1;
        QTest::newRow("200") << 200 << 1;
        QTest::newRow("0") << 0 << 1;
    }
    void stripWidths()
    {
        QFETCH(int, width);
        QFETCH(int, perPage);
        QCOMPARE(stripPerPage(width, 220), perPage);
    }

    // The first index moves by step but stops where the last full page starts, at count - perPage,
    // and never below 0. With 10 tiles and 4 per page, going forward from 4 by 4 would reach 8 and
    // stops at 6.
    void stripTurns_data()
    {
        QTest::addColumn<bool>("forward");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("step");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("after");
        QTest::newRow("vertical 6, down") << true << 0 << 2 << 6 << 4 << 2;
        QTest::newRow("vertical 6, down again") << true << 2 << 2 << 6 << 4 << 2;
        QTest::newRow("vertical 6, up") << false << 2 << 2 << 6 << 4 << 0;
        QTest::newRow("10 by a page of 4") << true << 0 << 4 << 10 << 4 << 4;
        QTest::newRow("10 past the end") << true << 4 << 4 << 10 << 4 << 6;
        // 1 - 2 would be -1, so the turn back stops at 0.
        QTest::newRow("back to the start") << false << 1 << 2 << 10 << 4 << 0;
        // Fewer tiles than fit a page: the first index stays at 0 both ways.
        QTest::newRow("forward with 2 of 4") << true << 0 << 2 << 2 << 4 << 0;
        QTest::newRow("back with 2 of 4") << false << 1 << 2 << 2 << 4 << 0;
        // Turning back is also bound by the last page's start: 3 - 1 = 2 is a valid index among 3
        // tiles, but they all fit on one page of 4, so the strip returns to 0.
        QTest::newRow("back with 3 of 4 from 3") << false << 3 << 1 << 3 << 4 << 0;
        QTest::newRow("empty") << true << 0 << 2 << 0 << 4 << 0;
    }
    void stripTurns()
    {
        QFETCH(bool, forward);
        QFETCH(int, first);
        QFETCH(int, step);
        QFETCH(int, count);
        QFETCH(int, perPage);
        QFETCH(int, after);
        const int got = forward ? stripTurnForward(first, step, count, perPage)
                                : stripTurnBack(first, step, count, perPage);
        QCOMPARE(got, after);
        QVERIFY(got >= 0);
    }

    // The front arrow depends on tiles left after the page, the back arrow on first being above 0.
    // For 5 tiles from 3, only 5 - 3 = 2 are left to show, and 3 + 4 reaches past the count, so
    // there is no front arrow.
    void stripPage_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("back");
        QTest::addColumn<bool>("front");
        QTest::newRow("6 from 0") << 6 << 0 << 4 << 4 << false << true;
        QTest::newRow("6 from 2") << 6 << 2 << 4 << 4 << true << false;
        QTest::newRow("5 from 3") << 5 << 3 << 4 << 2 << true << false;
        QTest::newRow("3 from 0") << 3 << 0 << 4 << 3 << false << false;
        QTest::newRow("empty") << 0 << 0 << 4 << 0 << false << false;
    }
    void stripPage()
    {
        QFETCH(int, count);
        QFETCH(int, first);
        QFETCH(int, perPage);
        QFETCH(int, shown);
        QFETCH(bool, back);
        QFETCH(bool, front);
        QCOMPARE(stripShownCount(count, first, perPage), shown);
        QCOMPARE(stripBackVisible(first), back);
        QCOMPARE(stripFrontVisible(count, first, perPage), front);
        // Asking about each tile separately must give the same total as stripShownCount; otherwise
        // the tiles laid out and the count used for the strip would disagree.
        int onPage = 0;
        for (int i = 0; i < count; ++i)
            onPage += onStripPage(i, first, perPage);
        QCOMPARE(onPage, shown);
    }

    // In the multi rows each tile adds 160 pixels and each button 34: 3 tiles give 521, a fourth
    // makes 681, and one or two buttons make 715 or 749. The tile and button counts are read in
    // that mode alone, so the other rows leave them at 0.
    void floatSizes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("shownTiles");
        QTest::addColumn<int>("buttons");
        QTest::addColumn<QSize>("size");
        QTest::newRow("hide") << int(FloatHide) << 0 << 0 << QSize(228, 60);
        QTest::newRow("mini") << int(FloatMini) << 0 << 0 << QSize(228, 206);
        QTest::newRow("multi of 3") << int(FloatMulti) << 3 << 0 << QSize(228, 521);
        QTest::newRow("multi of 4 with a button") << int(FloatMulti) << 4 << 1 << QSize(228, 715);
        QTest::newRow("multi of 4 with both buttons") << int(FloatMulti) << 4 << 2 << QSize(228, 749);
        QTest::newRow("max") << int(FloatMax) << 0 << 0 << QSize(400, 256);
    }
    void floatSizes()
    {
        QFETCH(int, mode);
        QFETCH(int, shownTiles);
        QFETCH(int, buttons);
        QFETCH(QSize, size);
        QSize got;
        switch (mode) {
        case FloatHide: got = floatHideSize(); break;
        case FloatMini: got = floatMiniSize(kFloatWidth); break;
        // The expected heights include the one pixel added here, so floatMultiHeight itself has to
        // return 520 for 3 tiles without buttons.
        case FloatMulti: got = QSize(kFloatWidth, floatMultiHeight(shownTiles, buttons, 34) + 1); break;
        default: got = floatMaxSize(); break;
        }
        QCOMPARE(got, size);
    }

    // The default corner lies 240 pixels left of the screen's right edge and 160 below its top,
    // measured from the screen's own origin: on the second screen 1280 + 1920 - 240 = 2960. A
    // window that pokes out is moved left until its right edge meets the screen's, 1280 - 400 =
    // 880, with its size and top unchanged.
    void floatPlacement_data()
    {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("window");
        QTest::addColumn<QPoint>("corner");
        QTest::addColumn<QRect>("pulled");
        QTest::newRow("inside") << QRect(0, 0, 1280, 800) << QRect(800, 160, 400, 256) << QPoint(1040, 160)
                                << QRect(800, 160, 400, 256);
        QTest::newRow("pokes out right")
            << QRect(0, 0, 1280, 800) << QRect(1040, 160, 400, 256) << QPoint(1040, 160) << QRect(880, 160, 400, 256);
        QTest::newRow("second screen") << QRect(1280, 0, 1920, 1080) << QRect(2960, 160, 400, 256)
                                       << QPoint(2960, 160) << QRect(2800, 160, 400, 256);
    }
    void floatPlacement()
    {
        QFETCH(QRect, screen);
        QFETCH(QRect, window);
        QFETCH(QPoint, corner);
        QFETCH(QRect, pulled);
        QCOMPARE(floatDefaultCorner(screen), corner);
        QCOMPARE(pullInsideRight(window, screen), pulled);
    }

    void subscribeLevels_data()
    {
        QTest::addColumn<bool>("speaker");
        QTest::addColumn<bool>("centreUser");
        QTest::addColumn<int>("level");
        QTest::newRow("the centre's user") << true << true << 8;
        QTest::newRow("another tile of the strip") << true << false << 1;
        QTest::newRow("gallery, the centre's user") << false << true << 3;
        QTest::newRow("gallery, another tile") << false << false << 3;
    }
    void subscribeLevels()
    {
        QFETCH(bool, speaker);
        QFETCH(bool, centreUser);
        QFETCH(int, level);
        // Three different levels, so that a result shows which field was picked. The centre user
        // matters in the speaker layout only; both gallery rows expect 3.
        StreamLevels levels;
        levels.center = 8;
        levels.gallery = 3;
        levels.thumbnail = 1;
        QCOMPARE(subscribeLevel(speaker, centreUser, levels), level);
    }

    // The rate comes from the larger direction, not the sum, divided by 1024: 2048000 up and 1024
    // down give 2000kbps, where the sum would give 2001.
    void statsTexts_data()
    {
        QTest::addColumn<qlonglong>("up");
        QTest::addColumn<qlonglong>("down");
        QTest::addColumn<qlonglong>("fps");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("rate");
        QTest::addColumn<QString>("resolution");
        QTest::newRow("download") << 0LL << 614400LL << 15LL << QSize(320, 180) << "600kbps 15fps" << "320x180";
        QTest::newRow("upload larger") << 2048000LL << 1024LL << 20LL << QSize(640, 360) << "2000kbps 20fps"
                                       << "640x360";
        // Large figures are written whole, never cut at a buffer's end.
        QTest::newRow("huge") << 0LL << 9007199254740992LL << 1234567LL << QSize(7680, 4320)
                              << "8796093022208kbps 1234567fps" << "7680x4320";
    }
    void statsTexts()
    {
        QFETCH(qlonglong, up);
        QFETCH(qlonglong, down);
        QFETCH(qlonglong, fps);
        QFETCH(QSize, size);
        QFETCH(QString, rate);
        QFETCH(QString, resolution);
        const QStringList t = streamStatsTexts(long(up), long(down), long(fps), size.width(), size.height());
        QCOMPARE(t, QStringList({rate, resolution}));
    }

    // Without keepAspect the frame is cropped around its middle to fill the area: a square tile
    // takes 180 of 320 columns, starting at (320 - 180) / 2 = 70. With keepAspect the whole frame
    // is scaled and centred: 200 wide gives a height of 112.5, cut to 112, and a top of (200 -
    // 112) / 2 = 44.
    void framePlacement_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<QRect>("area");
        QTest::addColumn<bool>("keepAspect");
        QTest::addColumn<QRect>("source");
        QTest::addColumn<QRect>("target");
        QTest::newRow("same shape") << QSize(320, 180) << QRect(0, 0, 640, 360) << false << QRect(0, 0, 320, 180)
                                    << QRect(0, 0, 640, 360);
        QTest::newRow("wide frame, square tile, filled")
            << QSize(320, 180) << QRect(0, 0, 200, 200) << false << QRect(70, 0, 180, 180) << QRect(0, 0, 200, 200);
        QTest::newRow("wide frame, square tile, whole")
            << QSize(320, 180) << QRect(0, 0, 200, 200) << true << QRect(0, 0, 320, 180) << QRect(0, 44, 200, 112);
        // The area's origin counts towards the target: the height is 100 * 360 / 640 = 56, and the
        // top is 10 + (300 - 56) / 2 = 132.
        QTest::newRow("tall area, whole")
            << QSize(640, 360) << QRect(10, 10, 100, 300) << true << QRect(0, 0, 640, 360) << QRect(10, 132, 100, 56);
        // A frame without size gives two null rectangles, as there is no shape to scale by.
        QTest::newRow("empty frame") << QSize(0, 0) << QRect(0, 0, 100, 100) << true << QRect() << QRect();
    }
    void framePlacement()
    {
        QFETCH(QSize, frame);
        QFETCH(QRect, area);
        QFETCH(bool, keepAspect);
        QFETCH(QRect, source);
        QFETCH(QRect, target);
        const FramePlacement p = placeFrame(frame, area, keepAspect);
        QCOMPARE(p.source, source);
        QCOMPARE(p.target, target);
    }
};

// The cases use only numbers, strings and value types such as QSize and QRect, none of which needs
// a GUI application.
ORV_TEST_GUILESS_MAIN(TestVideoRules)
#include "tst_videorules.moc"
