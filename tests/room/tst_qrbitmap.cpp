// The QR bitmap file: its headers, one 4 x 4 square of black pixels for every dark
// module, the text read back from it, refused texts, and how the file is written.
#include "qrreader.h"

#include "room/qrbitmap.h"
#include "support/testsupport.h"

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>
#include <QtTest>

#include <qrencode.h>

#include <sys/stat.h>

namespace {

// Reads a little-endian header field at a byte offset. The offset need not be aligned for T, as
// with the 32-bit size at offset 2. Nothing checks the range, so callers compare the file's size
// first.
template <class T>
T field(const QByteArray& file, int offset)
{
    return qFromLittleEndian<T>(reinterpret_cast<const uchar*>(file.constData()) + offset);
}

// A file that can't be opened reads as empty, which a comparison with the bytes of a real bitmap
// then reports as a difference.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

// The tests build the expected result in two ways: the bitmap's contents are checked against a
// symbol made directly with libqrencode, and written files are checked against the bytes from
// qr_bmp_bytes.
class TestQrBitmap : public QObject {
    Q_OBJECT
private slots:
    void headersOfTheSmallestSymbol()
    {
        const QByteArray file = qr_bmp_bytes("abc");  // fits version 1 at level H
        // 21 modules of 4 pixels make 84 pixels a side. A row takes 84 * 3 = 252 bytes, already a
        // multiple of 4 and so without padding; 84 rows give 21168, and 54 bytes of headers bring
        // it to 21222.
        QCOMPARE(file.size(), 21222);
        QCOMPARE(file.left(2), QByteArray("BM"));
        QCOMPARE(field<quint32>(file, 2), quint32(21222));
        QCOMPARE(field<quint16>(file, 6), quint16(0));
        QCOMPARE(field<quint16>(file, 8), quint16(0));
        // The pixels start right after the 14-byte file header and the 40-byte info header.
        QCOMPARE(field<quint32>(file, 10), quint32(54));
        QCOMPARE(field<quint32>(file, 14), quint32(40));
        QCOMPARE(field<qint32>(file, 18), 84);
        // A negative height marks the rows as stored from the top down.
        QCOMPARE(field<qint32>(file, 22), -84);
        QCOMPARE(field<quint16>(file, 26), quint16(1));
        QCOMPARE(field<quint16>(file, 28), quint16(24));
        // The six remaining info header fields are all zero, which for compression means plain
        // pixels; the image size may be zero in that case.
        for (int offset = 30; offset < 54; offset += 4)
            QCOMPARE(field<quint32>(file, offset), quint32(0));
    }

    void darkModulesAreBlackSquares_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<int>("modules");
        // A symbol's side is 17 + 4 * version modules, so 21 is version 1 and 49 is version 8.
        QTest::newRow("smallest symbol") << QByteArray("abc") << 21;
        QTest::newRow("join link") << QByteArray("https://127.0.0.1:18080/j?id=800001") << 33;
        QTest::newRow("join link with password")
            << QByteArray("https://meet.example.org/j?id=8010012345&pwd=0b4e7a0e5fe84ad35fb5f95b9ceeac79") << 49;
    }

    void darkModulesAreBlackSquares()
    {
        QFETCH(QByteArray, text);
        QFETCH(int, modules);
        // Version 0 lets the library pick the smallest symbol that fits at level H. The settings
        // must match those behind qr_bmp_bytes, or the module patterns would differ.
        QRcode* code = QRcode_encodeString(text.constData(), 0, QR_ECLEVEL_H, QR_MODE_8, 1);
        QVERIFY(code);
        const int w = code->width;
        QVector<QVector<bool>> expected(w, QVector<bool>(w));
        for (int i = 0; i < w; ++i)
            for (int j = 0; j < w; ++j)
                expected[i][j] = code->data[i * w + j] & 1;
        // Freed before the first comparison, since a failing QCOMPARE leaves the function at once.
        QRcode_free(code);
        QCOMPARE(w, modules);

        const QByteArray file = qr_bmp_bytes(text.toStdString());
        // Each module covers 4 * 4 pixels of 3 bytes, hence 48. Rows of 12 * w bytes never need
        // padding; for w = 49 the file has 115302 bytes.
        QCOMPARE(file.size(), 48 * w * w + 54);
        QImage image;
        QVERIFY(image.loadFromData(file, "BMP"));
        QCOMPARE(image.size(), QSize(4 * w, 4 * w));
        // Every pixel of a module's square has the module's colour, row 0 on top.
        QCOMPARE(qrtest::read_modules(image, 4), expected);
        QCOMPARE(qrtest::decode_modules(expected), QString::fromUtf8(text));
    }

    void refusedTextsWriteNothing_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("empty") << QByteArray();
        // Version 40 at level H holds 1273 bytes, so 1300 can't be encoded.
        QTest::newRow("longer than the largest symbol holds") << QByteArray(1300, 'x');
    }

    void refusedTextsWriteNothing()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath("invite.bmp");
        QVERIFY(qr_bmp_bytes(text.toStdString()).isEmpty());
        // An earlier file is put in place first, so that a refused text can be seen to leave its
        // contents alone.
        QVERIFY(write_qr_bmp("earlier meeting", path.toStdString()));
        const QByteArray earlier = readAll(path);
        QVERIFY(!write_qr_bmp(text.toStdString(), path.toStdString()));
        QCOMPARE(readAll(path), earlier);
    }

    void writesAnOwnerOnlyFileAndReplacesAnEarlierOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("invite.bmp");
        QVERIFY(write_qr_bmp("first", path.toStdString()));
        QVERIFY(write_qr_bmp("second", path.toStdString()));
        QCOMPARE(readAll(path), qr_bmp_bytes("second"));
        struct stat st;
        // lstat looks at the name itself, so a link there would not pass on its target's mode.
        QCOMPARE(lstat(QFile::encodeName(path).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        // Hidden files are listed too, so a leftover helper file would show up even with a leading
        // dot.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"invite.bmp"});
    }

    void aLinkAtTheNameIsReplacedNotFollowed()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("invite.bmp");
        // The link has to stand at the path before the write, which must then put a regular file
        // in its place and leave the link's target as it was.
        orvtest::PlantedLink link(path);
        QVERIFY(link.isValid());
        QVERIFY(write_qr_bmp("link", path.toStdString()));
        QVERIFY(link.targetUntouched());
        QVERIFY(!QFileInfo(path).isSymLink());
        QCOMPARE(readAll(path), qr_bmp_bytes("link"));
    }

    void aMissingFolderFails()
    {
        QTemporaryDir dir;
        QVERIFY(!write_qr_bmp("text", dir.filePath("no/such/folder/invite.bmp").toStdString()));
    }
};

ORV_TEST_GUILESS_MAIN(TestQrBitmap)
#include "tst_qrbitmap.moc"
