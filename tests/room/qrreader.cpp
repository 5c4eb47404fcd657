/*
 * Turns a QR bitmap into a square matrix of booleans, true for dark, and draws such a matrix into
 * an 8-bit gray buffer that zbar scans for text. Both functions report failure by an empty result,
 * so a matrix refused by the first gives empty text from the second.
 */
#include "qrreader.h"

#include <zbar.h>

#include <QByteArray>

#include <cstring>

namespace qrtest {

QVector<QVector<bool>> read_modules(const QImage& image, int modulePixels)
{
    // The check for modulePixels <= 0 comes before the modulo, which would divide by zero. A width
    // of 84 at 4 pixels gives 21 modules; 86 leaves 2 over and is refused.
    if (image.isNull() || image.width() != image.height() || modulePixels <= 0 || image.width() % modulePixels)
        return {};
    const int w = image.width() / modulePixels;
    QVector<QVector<bool>> modules(w, QVector<bool>(w, false));
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < w; ++j) {
            const QRgb first = image.pixel(j * modulePixels, i * modulePixels);
            if (first != qRgb(0, 0, 0) && first != qRgb(255, 255, 255))
                return {};
            for (int y = 0; y < modulePixels; ++y) {
                for (int x = 0; x < modulePixels; ++x) {
                    if (image.pixel(j * modulePixels + x, i * modulePixels + y) != first)
                        return {};
                }
            }
            modules[i][j] = first == qRgb(0, 0, 0);
        }
    }
    return modules;
}

QString decode_modules(const QVector<QVector<bool>>& modules)
{
    using namespace zbar;  // the C interface, which the header places there for C++
    const int w = modules.size();
    if (w == 0)
        return {};
    constexpr int kQuiet = 4;
    constexpr int kScale = 4;
    const int side = (w + 2 * kQuiet) * kScale;
    QByteArray gray(side * side, char(0xFF));
    for (int i = 0; i < w; ++i) {
        for (int j = 0; j < w; ++j) {
            if (!modules[i][j])
                continue;
            for (int y = 0; y < kScale; ++y) {
                // With 21 modules side is (21 + 8) * 4 = 116, so module (0, 0) starts at 16 * 116
                // + 16 = 1872.
                char* row = gray.data() + ((i + kQuiet) * kScale + y) * side + (j + kQuiet) * kScale;
                memset(row, 0, kScale);
            }
        }
    }
    zbar_image_scanner_t* scanner = zbar_image_scanner_create();
    // ZBAR_NONE addresses all symbologies, so this has to come before QR is enabled.
    zbar_image_scanner_set_config(scanner, ZBAR_NONE, ZBAR_CFG_ENABLE, 0);
    zbar_image_scanner_set_config(scanner, ZBAR_QRCODE, ZBAR_CFG_ENABLE, 1);
    zbar_image_t* image = zbar_image_create();
    zbar_image_set_format(image, zbar_fourcc('Y', '8', '0', '0'));
    zbar_image_set_size(image, unsigned(side), unsigned(side));
    // Without a cleanup handler zbar does not free the buffer; gray keeps it and must outlive the
    // scan.
    zbar_image_set_data(image, gray.constData(), unsigned(gray.size()), nullptr);
    QString text;
    if (zbar_scan_image(scanner, image) > 0) {
        const zbar_symbol_t* symbol = zbar_image_first_symbol(image);
        // The symbol's data belongs to the image, so it is copied into text before the image is
        // destroyed.
        if (symbol && zbar_symbol_get_type(symbol) == ZBAR_QRCODE)
            text = QString::fromUtf8(zbar_symbol_get_data(symbol), int(zbar_symbol_get_data_length(symbol)));
    }
    zbar_image_destroy(image);
    zbar_image_scanner_destroy(scanner);
    return text;
}

}  // namespace qrtest
