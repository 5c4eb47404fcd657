// The recording rules: names of folders and files, the mixed picture's size, the
// audio source of local recordings and the centre and grid mix layouts.
#include "room/recordrules.h"

#include "support/connectionguard.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace recordrules;

Q_DECLARE_METATYPE(std::vector<recordrules::LayoutTile>)

namespace {

// Builds n shown tiles with the ids d0, d1 and so on, so a test can tell from an id which place in
// the list a region came from.
std::vector<LayoutTile> tiles_of(int n)
{
    std::vector<LayoutTile> tiles;
    for (int i = 0; i < n; ++i)
        tiles.push_back({"d" + std::to_string(i), true});
    return tiles;
}

// A region lies within the picture when its edges stay between 0 and 1; touching the edge is
// allowed.
bool inside(const kovi::orv::MixRegion& r)
{
    return r.x >= 0 && r.y >= 0 && r.x + r.width <= 1.0f && r.y + r.height <= 1.0f;
}

}  // namespace

class TestRecordRules : public QObject {
    Q_OBJECT
private slots:
    void outputSize_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("thumbnails");
        QTest::addColumn<QSize>("size");
        // With thumbnails the width grows by a factor of about 1.215 to make room for the column:
        // 640 gives 777.6, cut to 777. The height grows by about 1.01 either way.
        QTest::newRow("640x480 with thumbnails") << 640 << 480 << true << QSize(777, 484);
        QTest::newRow("640x480 without") << 640 << 480 << false << QSize(646, 484);
        // The product is almost exactly 972, and float arithmetic leaves it just below. The row
        // pins the truncation: rounding would give 972 here.
        QTest::newRow("800 with thumbnails truncates to 971") << 800 << 600 << true << QSize(971, 606);
        QTest::newRow("1280x720 without") << 1280 << 720 << false << QSize(1292, 727);
    }
    void outputSize()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, thumbnails);
        QFETCH(QSize, size);
        QCOMPARE(mixOutputSize(width, height, thumbnails), size);
    }

    void microphoneRule_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("open");
        QTest::addColumn<int>("source");
        QTest::newRow("none, open") << 0 << true << 0;
        QTest::newRow("none, closed") << 0 << false << 0;
        QTest::newRow("all, open") << 1 << true << 1;
        // Closing the microphone takes the own voice out of the source: "all" (1) becomes "others"
        // (3), and "self" (2) becomes none (0). "Others" never contained it and stays the same.
        QTest::newRow("all, closed: others") << 1 << false << 3;
        QTest::newRow("self, open") << 2 << true << 2;
        QTest::newRow("self, closed: none") << 2 << false << 0;
        QTest::newRow("others, open") << 3 << true << 3;
        QTest::newRow("others, closed") << 3 << false << 3;
        QTest::newRow("unknown kind: none") << 7 << true << 0;
    }
    void microphoneRule()
    {
        QFETCH(int, kind);
        QFETCH(bool, open);
        QFETCH(int, source);
        QCOMPARE(audioSourceFor(kind, open), source);
    }

    void names_data()
    {
        QTest::addColumn<bool>("mix");
        QTest::addColumn<QString>("roomId");
        QTest::addColumn<int>("kind");
        QTest::addColumn<bool>("audioOnly");
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("file");
        // A mix folder carries the time to the second, while a screen folder carries only the
        // date, so screen recordings of one day share a folder. The kind is named only in screen
        // file names; a mix file ends in a bare underscore.
        QTest::newRow("mix") << true << "801" << 1 << false << "MIX_801_2021-03-04_09.05.07" << "09_05_30_.qsf";
        QTest::newRow("screen, all") << false << "801" << 1 << false << "SCR_801_2021-03-04" << "09_05_30_all.mp4";
        QTest::newRow("screen, others, sound only")
            << false << "801" << 3 << true << "SCR_801_2021-03-04" << "09_05_30_others.mp3";
        QTest::newRow("screen, none") << false << "801" << 0 << false << "SCR_801_2021-03-04" << "09_05_30_none.mp4";
        // Each character other than a letter, digit, underscore or hyphen becomes one underscore,
        // so "../" turns into three. The id therefore cannot lead out of the recordings folder.
        QTest::newRow("room id with a path in it")
            << true << "../x/y z" << 2 << false << "MIX____x_y_z_2021-03-04_09.05.07" << "09_05_30_.qsf";
        QTest::newRow("room id of letters, digits, _ and -")
            << false << "Ab_9-x" << 2 << false << "SCR_Ab_9-x_2021-03-04" << "09_05_30_self.mp4";
    }
    void names()
    {
        QFETCH(bool, mix);
        QFETCH(QString, roomId);
        QFETCH(int, kind);
        QFETCH(bool, audioOnly);
        QFETCH(QString, folder);
        QFETCH(QString, file);
        // The folder's time and the file's time differ on purpose: 09:05:07 against 09:05:30 shows
        // which of the two arguments each name was built from.
        const QDateTime stamp(QDate(2021, 3, 4), QTime(9, 5, 7));
        QCOMPARE(recordFolderName(mix, roomId, stamp), folder);
        QCOMPARE(recordFileName(mix, QTime(9, 5, 30), kind, audioOnly), file);
    }

    void sameSecondGetsADistinctName()
    {
        QTemporaryDir dir;
        QCOMPARE(distinctFileName(dir.path(), "09_05_30_.qsf"), QString("09_05_30_.qsf"));
        // Opening for writing creates the empty file, and the temporary object closes it at the
        // end of the statement. Only its existence matters to the next call.
        QFile(dir.filePath("09_05_30_.qsf")).open(QIODevice::WriteOnly);
        // The counter starts at 2 and goes before the extension. The double underscore comes from
        // the name's own trailing one plus the separator.
        QCOMPARE(distinctFileName(dir.path(), "09_05_30_.qsf"), QString("09_05_30__2.qsf"));
        QFile(dir.filePath("09_05_30__2.qsf")).open(QIODevice::WriteOnly);
        QCOMPARE(distinctFileName(dir.path(), "09_05_30_.qsf"), QString("09_05_30__3.qsf"));
        // A planted link counts as taken, dangling or not.
        QFile::link(dir.filePath("nowhere"), dir.filePath("09_05_30_all.mp4"));
        // QFile::exists() follows links and reports false for a dangling one, so an existence test
        // alone would hand out this name and the recording would be written through the link.
        QCOMPARE(distinctFileName(dir.path(), "09_05_30_all.mp4"), QString("09_05_30_all_2.mp4"));
    }

    void chineseCharacters_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("refused");
        QTest::newRow("plain") << "/home/u/RecordFiles/MIX_1/a.qsf" << false;
        // One character of the range anywhere in the path is enough for a refusal, in a folder as
        // well as in the file name.
        QTest::newRow("chinese folder") << QString::fromUtf8("/home/u/录制/MIX_1/a.qsf") << true;
        QTest::newRow("first of the range") << QString(QChar(0x4e00)) << true;
        QTest::newRow("last of the range") << QString(QChar(0x9fa5)) << true;
        QTest::newRow("just past the range") << QString(QChar(0x9fa6)) << false;
        QTest::newRow("other letters") << QString::fromUtf8("/home/é/ü") << false;
    }
    void chineseCharacters()
    {
        QFETCH(QString, path);
        QFETCH(bool, refused);
        QCOMPARE(hasChineseCharacters(path), refused);
    }

    void cellSizes()
    {
        // The sizes follow from n cells with n + 1 margins of 0.005: for 3 cells, (1 - 0.02) / 3 =
        // 0.3267. They are fixed to four digits: for 4 cells 0.2437 is expected, and the exact
        // 0.24375 would fail the comparison.
        const float sizes[] = {0.99f, 0.4925f, 0.3267f, 0.2437f, 0.194f, 0.1608f};
        for (int n = 1; n <= 6; ++n)
            QCOMPARE(gridCellSize(n), sizes[n - 1]);
    }

    void grid_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("tiles");
        QTest::addColumn<QVector<QPointF>>("origins");
        const QVector<QPointF> none;
        // Each origin is 0.005 plus the index times the cell size and one margin. In three columns
        // the step is 0.3267 + 0.005 = 0.3317, giving 0.005, 0.3367 and 0.6684.
        QTest::newRow("1 tile") << 1 << 1 << 1 << QVector<QPointF>{{0.005, 0.005}};
        QTest::newRow("2 tiles") << 1 << 2 << 2 << QVector<QPointF>{{0.005, 0.005}, {0.5025, 0.005}};
        QTest::newRow("3 tiles") << 2 << 2 << 3 << QVector<QPointF>{{0.005, 0.005}, {0.5025, 0.005}, {0.005, 0.5025}};
        QTest::newRow("4 tiles") << 2 << 2 << 4
                                 << QVector<QPointF>{{0.005, 0.005}, {0.5025, 0.005}, {0.005, 0.5025}, {0.5025, 0.5025}};
        QTest::newRow("5 tiles") << 2 << 3 << 5
                                 << QVector<QPointF>{{0.005, 0.005},  {0.3367, 0.005},  {0.6684, 0.005},
                                                     {0.005, 0.5025}, {0.3367, 0.5025}};
        QTest::newRow("6 tiles") << 2 << 3 << 6
                                 << QVector<QPointF>{{0.005, 0.005},  {0.3367, 0.005},  {0.6684, 0.005},
                                                     {0.005, 0.5025}, {0.3367, 0.5025}, {0.6684, 0.5025}};
        QTest::newRow("more tiles than cells: the grid only") << 1 << 2 << 4
                                                              << QVector<QPointF>{{0.005, 0.005}, {0.5025, 0.005}};
    }
    void grid()
    {
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, tiles);
        QFETCH(QVector<QPointF>, origins);
        const auto regions = gridLayout(rows, cols, tiles_of(tiles));
        QCOMPARE(int(regions.size()), origins.size());
        for (int i = 0; i < origins.size(); ++i) {
            // Tiles fill the grid row by row in list order, so region i must belong to tile i.
            QCOMPARE(regions[size_t(i)].deviceId, "d" + std::to_string(i));
            QVERIFY2(qAbs(regions[size_t(i)].x - origins[i].x()) < 1e-4, qPrintable(QString::number(i)));
            QVERIFY2(qAbs(regions[size_t(i)].y - origins[i].y()) < 1e-4, qPrintable(QString::number(i)));
            // Width comes from the number of columns and height from the number of rows, so cells
            // in a 1 by 2 grid are 0.4925 wide but 0.99 high.
            QCOMPARE(regions[size_t(i)].width, gridCellSize(cols));
            QCOMPARE(regions[size_t(i)].height, gridCellSize(rows));
            QCOMPARE(regions[size_t(i)].mode, 2);
            QVERIFY(inside(regions[size_t(i)]));
        }
    }

    void gridSkipsHiddenTilesAndTilesWithoutStream()
    {
        std::vector<LayoutTile> tiles = {{"a", true}, {"h", false}, {"", true}, {"b", true}};
        const auto regions = gridLayout(1, 2, tiles);
        // A hidden tile and one with an empty id use up no cell: "b" is fourth in the list but
        // takes the second column, at 0.5025.
        QCOMPARE(int(regions.size()), 2);
        QCOMPARE(regions[0].deviceId, std::string("a"));
        QCOMPARE(regions[1].deviceId, std::string("b"));
        QVERIFY(qAbs(regions[1].x - 0.5025f) < 1e-4);
    }

    void center_data()
    {
        QTest::addColumn<int>("tiles");
        QTest::addColumn<bool>("thumbnails");
        QTest::addColumn<int>("regions");
        for (int n = 1; n <= 6; ++n) {
            // The centre's own tile is in the list too, so n tiles give n - 1 thumbnails besides
            // the centre region.
            QTest::newRow(qPrintable(QString("%1 tiles, thumbnails").arg(n))) << n << true << 1 + (n - 1);
            QTest::newRow(qPrintable(QString("%1 tiles, no thumbnails").arg(n))) << n << false << 1;
        }
        // The column holds five thumbnails of 0.1646 with margins; the rest gets none.
        QTest::newRow("9 tiles, thumbnails: as many as fit") << 9 << true << 1 + 5;
    }
    void center()
    {
        QFETCH(int, tiles);
        QFETCH(bool, thumbnails);
        QFETCH(int, regions);
        // d0 is in the centre; it is also listed in the strip and gets no thumbnail.
        const auto out = centerLayout("d0", thumbnails, tiles_of(tiles));
        QCOMPARE(int(out.size()), regions);
        QCOMPARE(out[0].deviceId, std::string("d0"));
        QCOMPARE(out[0].x, 0.005f);
        QCOMPARE(out[0].y, 0.005f);
        // The centre shrinks to leave room for the column. A thumbnail is a fifth of the centre's
        // width: 0.82304525 / 5 = 0.16460905.
        QCOMPARE(out[0].width, thumbnails ? 0.82304525f : 0.99009901f);
        QCOMPARE(out[0].height, 0.99f);
        for (size_t i = 1; i < out.size(); ++i) {
            QCOMPARE(out[i].deviceId, "d" + std::to_string(i));
            QVERIFY(qAbs(out[i].width - 0.16460904f) < 1e-6);
            // The column is set from the right edge: 1 - 0.005 - 0.16460904 leaves 0.83039096.
            QVERIFY(qAbs(out[i].x - 0.83039093f) < 1e-6);
            // Thumbnails are stacked at steps of about 0.1696. The fifth starts at 0.6834 and ends
            // at 0.8480; a sixth would end at 1.0177, past the lower edge, which is why nine tiles
            // still give only five.
            QVERIFY(qAbs(out[i].y - ((0.16460904f + 0.005f) * (i - 1) + 0.005f)) < 1e-6);
        }
        for (const auto& r : out)
            QVERIFY(inside(r));
    }

    void centerWithoutCentreOrWithHiddenTiles()
    {
        // Without a centre id there is no layout at all, even though three tiles with streams are
        // on offer.
        QVERIFY(centerLayout("", false, tiles_of(3)).empty());
        // Hidden tiles take no place in the column: no gap.
        const std::vector<LayoutTile> tiles = {{"h", false}, {"c", true}, {"a", true}};
        const auto out = centerLayout("c", true, tiles);
        QCOMPARE(int(out.size()), 2);
        QCOMPARE(out[1].deviceId, std::string("a"));
        // "a" is third in the list, yet it gets the top place, because neither the hidden tile nor
        // the centre's own moves the column down.
        QCOMPARE(out[1].y, 0.005f);
    }
};

ORV_TEST_GUILESS_MAIN(TestRecordRules)
#include "tst_recordrules.moc"
