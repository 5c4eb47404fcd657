// The build's image renderer: reading its tables, and the GIF animations it
// writes read back by Qt frame by frame.
#include "gifwriter.h"
#include "imagetable.h"
#include "support/connectionguard.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QRandomGenerator>
#include <QtTest>

// Checks the image table reader and the GIF writer against results worked out by hand.
// parse_image_table gets one text of good entries, compared field by field, and then a run of bad
// lines of which each must fail the whole table. write_gif gets frames drawn here, and Qt's own
// GIF reader decodes its output for a comparison pixel by pixel. The class has no fields, so the
// slots can run in any order; Qt Test runs a slot's _data function first, and QFETCH takes the
// row's values by column name.
class TestIconRender : public QObject {
    Q_OBJECT
private slots:
    void table();
    void badLines_data();
    void badLines();
    void gifRoundTrip_data();
    void gifRoundTrip();
};

void TestIconRender::table()
{
    QVector<ImageEntry> entries;
    QString error;
    // Seven lines give five entries, since the comment and the blank line are skipped. Uneven gaps
    // and leading spaces are deliberate: fields are separated by any run of spaces.
    const QString text = "# comment\n"
                         "\n"
                         "custom/images/a.png   20  -                 status/22/mic-on.svg\n"
                         "PNG/101.png  400x200  #ffffff,#1296db  actions/22/edit-undo.svg\n"
                         "  x/b.png  36  ~#ffffff  actions/22/arrow-right.svg  backdrop=#12ffffff,scale=0.6\n"
                         "x/c.png  35  #80ffffff  @ellipse-outline\n"
                         "x/d.gif  48  -  animations/22/process-working.svg  matte=#f5f7fa,delay=60\n";
    QVERIFY2(parse_image_table(text, &entries, &error), qPrintable(error));
    QCOMPARE(entries.size(), 5);
    QCOMPARE(entries[0].target, QString("custom/images/a.png"));
    // A single number means a square, so 20 is read as 20x20.
    QCOMPARE(entries[0].size, QSize(20, 20));
    QVERIFY(entries[0].colours.isEmpty());
    QCOMPARE(entries[0].line, 3);
    QCOMPARE(entries[1].size, QSize(400, 200));
    // Hex pairs in decimal: 12 is 18, 96 is 150 and db is 219.
    QCOMPARE(entries[1].colours, (QVector<QColor>{QColor(255, 255, 255), QColor(18, 150, 219)}));
    QVERIFY(!entries[1].textOnly);
    // The tilde before the colour sets textOnly and is not part of the colour.
    QVERIFY(entries[2].textOnly);
    // Eight digits put alpha first: in #12ffffff the alpha is hex 12, or 18, and the rest is
    // white.
    QCOMPARE(entries[2].backdrop, QColor(255, 255, 255, 18));
    QCOMPARE(entries[2].scale, 0.6);
    QCOMPARE(entries[3].colours.first().alpha(), 128);
    QCOMPARE(entries[3].source, QString("@ellipse-outline"));
    QCOMPARE(entries[4].matte, QColor(0xf5, 0xf7, 0xfa));
    QCOMPARE(entries[4].delayMs, 60);
}

void TestIconRender::badLines_data()
{
    QTest::addColumn<QString>("line");
    QTest::newRow("too few fields") << "a.png 20 -";
    QTest::newRow("too many fields") << "a.png 20 - s.svg scale=1 extra";
    QTest::newRow("size zero") << "a.png 0 - s.svg";
    QTest::newRow("size text") << "a.png big - s.svg";
    QTest::newRow("three sizes") << "a.png 2x2x2 - s.svg";
    QTest::newRow("colour name") << "a.png 20 white s.svg";
    QTest::newRow("short colour") << "a.png 20 #fff s.svg";
    // Same colours and height as the accepted entry in table(), whose width of 400 is twice 200.
    // Here 300 is not, so the width alone causes the refusal.
    QTest::newRow("states and width") << "a.png 300x200 #ffffff,#1296db s.svg";
    // The width of 40 suits two colours, so what fails is the tilde together with a second colour.
    QTest::newRow("text colour twice") << "a.png 40x20 ~#ffffff,#000000 s.svg";
    QTest::newRow("target outside") << "../a.png 20 - s.svg";
    QTest::newRow("target absolute") << "/tmp/a.png 20 - s.svg";
    QTest::newRow("source outside") << "a.png 20 - ../../etc/x.svg";
    QTest::newRow("unknown option") << "a.png 20 - s.svg shade=1";
    QTest::newRow("scale above 1") << "a.png 20 - s.svg scale=1.5";
    QTest::newRow("see-through matte") << "a.gif 20 - s.svg matte=#80ffffff";
    // GIF stores delays in hundredths of a second, so 1 ms cannot be expressed.
    QTest::newRow("delay too short") << "a.gif 20 - s.svg delay=1";
}

// A line the renderer cannot read fails the whole table, naming the line.
void TestIconRender::badLines()
{
    QFETCH(QString, line);
    QVector<ImageEntry> entries;
    QString error;
    QVERIFY(!parse_image_table("ok.png 20 - s.svg\n" + line + "\n", &entries, &error));
    QVERIFY(entries.isEmpty());
    QVERIFY2(error.startsWith("line 2:"), qPrintable(error));
}

void TestIconRender::gifRoundTrip_data()
{
    QTest::addColumn<int>("side");
    QTest::addColumn<int>("frames");
    QTest::addColumn<bool>("noisy");
    QTest::newRow("small glyph") << 22 << 3 << false;
    QTest::newRow("large glyph") << 96 << 15 << false;
    // Many colours and long runs of new strings fill the code table and make it start afresh.
    QTest::newRow("noise") << 128 << 2 << true;
}

// Every pixel comes back: see-through ones transparent, the rest as blended over
// the matte (exactly, while the colours fit in the table).
void TestIconRender::gifRoundTrip()
{
    QFETCH(int, side);
    QFETCH(int, frames);
    QFETCH(bool, noisy);
    const QColor matte(0xf5, 0xf7, 0xfa);
    QVector<QImage> images;
    // A fixed seed gives the same noise on every run, so a failure can be repeated.
    QRandomGenerator random(7);
    for (int i = 0; i < frames; ++i) {
        QImage image(side, side, QImage::Format_ARGB32);
        // A new QImage holds undefined pixels; without the fill the corners would be random.
        image.fill(Qt::transparent);
        if (noisy) {
            // Four levels for each of three channels make at most 64 colours, well inside GIF's
            // 256, so the exact comparison below holds.
            for (int y = 0; y < side; ++y)
                for (int x = 0; x < side; ++x)
                    image.setPixel(x, y, qRgba(int(random.bounded(4)) * 80, int(random.bounded(4)) * 80,
                                               int(random.bounded(4)) * 80, 255));
        } else {
            QPainter p(&image);
            // Smoothed edges give partly see-through pixels, which exercise both the alpha limit
            // and the blending.
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(35, 38, 41));
            p.setPen(Qt::NoPen);
            // The ellipse moves one pixel per frame, so a repeated or swapped frame shows. It
            // stays inside: at side 96 the last centre is 62 and the radius 32, which ends at 94.
            p.drawEllipse(QPointF(side / 2.0 + i, side / 2.0), side / 3.0, side / 4.0);
        }
        images.append(image);
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(write_gif(images, 60, matte, &buffer));
    buffer.close();

    QBuffer input(&buffer.buffer());
    input.open(QIODevice::ReadOnly);
    QImageReader reader(&input, "gif");
    QVERIFY(reader.supportsAnimation());
    QCOMPARE(reader.imageCount(), frames);
    for (int i = 0; i < frames; ++i) {
        const QImage back = reader.read().convertToFormat(QImage::Format_ARGB32);
        QVERIFY2(!back.isNull(), qPrintable(reader.errorString()));
        QCOMPARE(back.size(), QSize(side, side));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const QRgb source = images[i].pixel(x, y);
                const QRgb got = back.pixel(x, y);
                // GIF pixels are either opaque or fully transparent. Alpha 47 has to come back
                // transparent, alpha 48 blended and opaque.
                if (qAlpha(source) < 48) {
                    QCOMPARE(qAlpha(got), 0);
                    continue;
                }
                QCOMPARE(qAlpha(got), 255);
                const int a = qAlpha(source);
                // Adding 127 rounds to the nearest value. For 35 over 245 at alpha 128: 4480 +
                // 31115 + 127 = 35722, divided by 255 gives 140. At alpha 255 the source comes
                // back unchanged.
                auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
                QCOMPARE(qRed(got), mix(qRed(source), matte.red()));
                QCOMPARE(qGreen(got), mix(qGreen(source), matte.green()));
                QCOMPARE(qBlue(got), mix(qBlue(source), matte.blue()));
            }
        }
    }
    QCOMPARE(reader.nextImageDelay(), 60);
}

ORV_TEST_MAIN(TestIconRender)
#include "tst_iconrender.moc"
