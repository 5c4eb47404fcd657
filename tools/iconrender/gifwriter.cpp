/*
 * Encodes a list of equally sized images as one endlessly looping animated GIF. A first pass over
 * all frames picks a shared colour table and the channel precision that makes it fit; a second
 * maps each pixel to a table index, and lzw compresses the indices through CodeWriter. Both passes
 * must flatten pixels with the same matte and precision, or the lookup would miss. The file is
 * built in memory and reaches the device in a single write at the end.
 */
#include "gifwriter.h"

#include <QHash>
#include <QIODevice>

namespace {

// Pixels less opaque than this are left out; the rest are blended over the matte.
constexpr int kTransparentBelow = 48;
constexpr int kTransparentIndex = 0;
constexpr int kMinCodeSize = 8;  // 256-colour table

// Codes of variable width, packed from the low bit, in sub-blocks of at most 255 bytes.
class CodeWriter {
public:
    void write(int code, int width)
    {
        // At most 7 bits are left over from earlier calls and codes have at most 12, so 32 bits
        // are enough.
        m_bits |= quint32(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            push(char(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // Pads the last partial byte with zero bits, then adds the empty block that ends the image
    // data. Call once, after the last code.
    QByteArray finish()
    {
        if (m_count > 0)
            push(char(m_bits & 0xff));
        flushBlock();
        m_out.append('\0');
        return m_out;
    }

private:
    void push(char byte)
    {
        m_block.append(byte);
        if (m_block.size() == 255)
            flushBlock();
    }
    void flushBlock()
    {
        if (m_block.isEmpty())
            return;
        // The length goes before the data in one byte, which is why push() flushes at 255.
        m_out.append(char(m_block.size()));
        m_out.append(m_block);
        m_block.clear();
    }

    quint32 m_bits = 0;
    int m_count = 0;
    QByteArray m_block;
    QByteArray m_out;
};

// Grows the longest run already in the table and writes its code when the next index breaks it.
// For 5, 5, 5 it writes 5 and adds the pair as 258; the last two then match, so 258 is written.
QByteArray lzw(const QByteArray& indices)
{
    const int clear = 1 << kMinCodeSize;
    const int end = clear + 1;
    CodeWriter out;
    QHash<quint32, int> table;
    int codeSize = kMinCodeSize + 1;
    int maxCode = end;
    out.write(clear, codeSize);
    int current = -1;
    for (char c : indices) {
        const int value = quint8(c);
        if (current < 0) {
            current = value;
            continue;
        }
        // Prefix code and next index together identify a run; the index fills the low 8 bits, so
        // keys cannot collide.
        const quint32 key = (quint32(current) << 8) | quint32(value);
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            current = *found;
            continue;
        }
        out.write(current, codeSize);
        table.insert(key, ++maxCode);
        // The entry just added may be the next code written. Once 512 exists, 9 bits no longer
        // hold it and the width becomes 10.
        if (maxCode >= (1 << codeSize))
            ++codeSize;
        // GIF codes stop at 12 bits. The clear code still goes out at the old width, before the
        // table and width are reset; the pending index carries over into the new table.
        if (maxCode == 4095) {
            out.write(clear, codeSize);
            table.clear();
            codeSize = kMinCodeSize + 1;
            maxCode = end;
        }
        current = value;
    }
    if (current >= 0)
        out.write(current, codeSize);
    out.write(clear, codeSize);
    out.write(end, kMinCodeSize + 1);
    return out.finish();
}

void put16(QByteArray* out, int value)
{
    out->append(char(value & 0xff));
    out->append(char((value >> 8) & 0xff));
}

// The pixel's colour over the matte, its channels kept to `bits` bits.
QRgb flatten(QRgb pixel, const QColor& matte, int bits)
{
    const int a = qAlpha(pixel);
    // With 5 bits the mask is 0xf8. A channel of 200 at alpha 128 over a matte of 255 blends to
    // 227 and is cut to 224.
    const int mask = 0xff & ~((1 << (8 - bits)) - 1);
    auto mix = [a](int fg, int bg) { return (fg * a + bg * (255 - a) + 127) / 255; };
    return qRgb(mix(qRed(pixel), matte.red()) & mask, mix(qGreen(pixel), matte.green()) & mask,
                mix(qBlue(pixel), matte.blue()) & mask);
}

// One colour table for all frames (index 0 stays transparent), at the finest
// precision that fits in 255 colours.
QVector<QRgb> colour_table(const QVector<QImage>& frames, const QColor& matte, int* bits)
{
    // Each retry drops one bit per channel. At 2 bits there are only 4 x 4 x 4 = 64 possible
    // colours, so the search ends there at the latest.
    for (*bits = 8; *bits > 1; --*bits) {
        // The matte fills slot 0 but is not put in seen, so a visible pixel of that colour gets
        // its own index and does not turn transparent.
        QVector<QRgb> table{matte.rgb()};
        QHash<QRgb, int> seen;
        for (const QImage& frame : frames) {
            for (int y = 0; y < frame.height() && table.size() <= 256; ++y)
                for (int x = 0; x < frame.width(); ++x) {
                    const QRgb pixel = frame.pixel(x, y);
                    if (qAlpha(pixel) < kTransparentBelow)
                        continue;
                    const QRgb colour = flatten(pixel, matte, *bits);
                    if (!seen.contains(colour)) {
                        seen.insert(colour, table.size());
                        table.append(colour);
                    }
                }
        }
        if (table.size() <= 256)
            return table;
    }
    return {};
}

} // namespace

// Returns false for an empty list, frames of differing size or a short write. Width and height
// must fit in 16 bits, and out must be open for writing.
bool write_gif(const QVector<QImage>& source, int delayMs, const QColor& matte, QIODevice* out)
{
    if (source.isEmpty())
        return false;
    QVector<QImage> frames;
    for (const QImage& frame : source)
        frames.append(frame.convertToFormat(QImage::Format_ARGB32));
    const QSize size = frames.first().size();
    int bits = 8;
    const QVector<QRgb> table = colour_table(frames, matte, &bits);
    if (table.isEmpty())
        return false;
    QHash<QRgb, int> index;
    for (int i = 1; i < table.size(); ++i)
        index.insert(table.at(i), i);

    QByteArray gif("GIF89a");
    put16(&gif, size.width());
    put16(&gif, size.height());
    gif.append(char(0xf7));  // a global table of 256 colours, 8 bits each
    gif.append(char(kTransparentIndex));
    gif.append('\0');
    for (int i = 0; i < 256; ++i) {
        // The header promises 256 entries, so unused ones are filled with black.
        const QRgb c = i < table.size() ? table.at(i) : 0;
        gif.append(char(qRed(c)));
        gif.append(char(qGreen(c)));
        gif.append(char(qBlue(c)));
    }
    // Loop for ever.
    gif.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const QImage& frame : frames) {
        if (frame.size() != size)
            return false;
        // Each frame replaces the last: disposal "restore to background", transparent index.
        gif.append("\x21\xf9\x04\x09", 4);
        // GIF delays are in hundredths of a second, rounded here: 44 ms gives 4, 45 ms gives 5.
        put16(&gif, (delayMs + 5) / 10);
        gif.append(char(kTransparentIndex));
        gif.append('\0');
        gif.append(char(0x2c));
        put16(&gif, 0);
        put16(&gif, 0);
        put16(&gif, size.width());
        put16(&gif, size.height());
        gif.append('\0');
        QByteArray indices;
        indices.reserve(size.width() * size.height());
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x) {
                const QRgb pixel = frame.pixel(x, y);
                indices.append(char(qAlpha(pixel) < kTransparentBelow
                                        ? kTransparentIndex
                                        : index.value(flatten(pixel, matte, bits))));
            }
        gif.append(char(kMinCodeSize));
        gif.append(lzw(indices));
    }
    gif.append(char(0x3b));
    return out->write(gif) == gif.size();
}
