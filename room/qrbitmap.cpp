/*
 * Turns a text into a QR symbol with libqrencode, paints it as a bitmap in memory and can store
 * the result on disk. qr_bmp_bytes fills one buffer with headers and pixels, and write_qr_bmp
 * hands that buffer to a QSaveFile. An empty buffer is the failure signal between the two, so a
 * text that cannot be encoded never reaches the file.
 */
#include "room/qrbitmap.h"

#include "shell/apputils.h"

#include <QSaveFile>
#include <QString>
#include <QtEndian>

#include <qrencode.h>

#include <cstring>
#include <memory>

namespace {

constexpr int kFileHeaderSize = 14;
constexpr int kInfoHeaderSize = 40;
constexpr int kPixelOffset = kFileHeaderSize + kInfoHeaderSize;

struct SymbolFree {
    void operator()(QRcode* code) const { QRcode_free(code); }
};

// The template argument given at the call fixes how many bytes the field takes, and little-endian
// order holds on any host. Nothing checks offset against the buffer.
template <class T>
void put(QByteArray* out, int offset, T value)
{
    qToLittleEndian(value, reinterpret_cast<uchar*>(out->data()) + offset);
}

}  // namespace

QByteArray qr_bmp_bytes(const std::string& text)
{
    // Version 0 lets the library pick the smallest symbol that holds the text. c_str() ends at the
    // first null byte, so text after one is not encoded.
    std::unique_ptr<QRcode, SymbolFree> code(QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_H, QR_MODE_8, 1));
    if (!code || code->width <= 0)
        return {};
    const int w = code->width;
    // The smallest symbol has 21 modules: side is 84, a row takes 252 bytes and the pixels 21168,
    // so the file has 21222 bytes with its headers.
    const int side = kQrModulePixels * w;
    const int rowBytes = 3 * side;  // 12w: always a multiple of 4, so rows need no padding
    const int pixelBytes = rowBytes * side;

    // Starting with all bytes 0xFF makes the picture white, so the loop below paints dark modules
    // only.
    QByteArray file(kPixelOffset + pixelBytes, char(0xFF));
    put<quint16>(&file, 0, 19778);  // "BM"
    put<quint32>(&file, 2, quint32(file.size()));
    put<quint16>(&file, 6, 0);
    put<quint16>(&file, 8, 0);
    put<quint32>(&file, 10, kPixelOffset);
    put<quint32>(&file, 14, kInfoHeaderSize);
    put<qint32>(&file, 18, side);
    put<qint32>(&file, 22, -side);  // negative: rows stored top-down
    put<quint16>(&file, 26, 1);
    put<quint16>(&file, 28, 24);
    for (int offset = 30; offset < kPixelOffset; offset += 4)
        put<quint32>(&file, offset, 0);  // no compression, sizes, resolutions and colours left open

    char* pixels = file.data() + kPixelOffset;
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < w; ++j) {
            // The lowest bit of a module byte tells dark from light; the higher bits are not
            // colour and are masked off.
            if (!(code->data[i * w + j] & 1))
                continue;
            for (int y = kQrModulePixels * i; y < kQrModulePixels * (i + 1); ++y)
                memset(pixels + y * rowBytes + 3 * kQrModulePixels * j, 0, 3 * kQrModulePixels);
        }
    }
    return file;
}

bool write_qr_bmp(const std::string& text, const std::string& fileName)
{
    const QByteArray bmp = qr_bmp_bytes(text);
    if (bmp.isEmpty())
        return false;
    QSaveFile file(QString::fromStdString(fileName));
    if (!open_private_save_file(&file))
        return false;
    const char* data = bmp.constData();
    // A short write counts as a failure, and cancelWriting then drops the temporary file instead
    // of letting it replace the earlier one.
    if (file.write(data, kFileHeaderSize) != kFileHeaderSize
        || file.write(data + kFileHeaderSize, kInfoHeaderSize) != kInfoHeaderSize
        || file.write(data + kPixelOffset, bmp.size() - kPixelOffset) != bmp.size() - kPixelOffset) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
