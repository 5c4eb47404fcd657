/*
 * Encodes raw pixels as a PNG with a size known before the first byte is written, because nothing
 * is compressed. write_png sends everything through one Out, which updates the chunk's CRC with
 * every byte and the zlib Adler-32 on request. Each chunk must run from chunk() through its data
 * to endCrc(), and the length given to chunk() must equal the data bytes written between them.
 */
#include "desktop/pngwriter.h"

namespace orvdesktop {

namespace {

// The CRC table of the standard polynomial for 4-bit steps.
const std::uint32_t kCrcNibble[16] = {0x00000000, 0x1db71064, 0x3b6e20c8, 0x26d930ac, 0x76dc4190, 0x6b6b51f4,
                                      0x4db26158, 0x5005713c, 0xedb88320, 0xf00f9344, 0xd6d6a3e8, 0xcb61b38c,
                                      0x9b64c2b0, 0x86d3d2d4, 0xa00ae278, 0xbdbdf21c};

// Raw CRC register update (no start value, no final complement).
std::uint32_t crcUpdate(std::uint32_t crc, const unsigned char* data, std::size_t len)
{
    for (std::size_t i = 0; i < len; ++i) {
        // The byte enters at the low end of the register, and two table steps of four bits use it
        // up, low half first.
        crc ^= data[i];
        crc = (crc >> 4) ^ kCrcNibble[crc & 15];
        crc = (crc >> 4) ^ kCrcNibble[crc & 15];
    }
    return crc;
}

// Writes bytes to the stream while keeping the running CRC and Adler-32.
class Out {
public:
    explicit Out(FILE* f) : m_f(f) {}
    void bytes(const unsigned char* data, std::size_t len, bool adler = false)
    {
        std::fwrite(data, 1, len, m_f);
        m_crc = crcUpdate(m_crc, data, len);
        if (adler)
            for (std::size_t i = 0; i < len; ++i) {
                // Reducing at every step keeps both sums below 65521, so adler() can pack each
                // into 16 bits.
                m_a = (m_a + data[i]) % 65521;
                m_b = (m_b + m_a) % 65521;
            }
    }
    void byte(unsigned char b, bool adler = false) { bytes(&b, 1, adler); }
    void be32(std::uint32_t v)
    {
        const unsigned char b[4] = {static_cast<unsigned char>(v >> 24), static_cast<unsigned char>(v >> 16),
                                    static_cast<unsigned char>(v >> 8), static_cast<unsigned char>(v)};
        bytes(b, 4);
    }
    void le16(std::uint16_t v)
    {
        byte(static_cast<unsigned char>(v & 0xff));
        byte(static_cast<unsigned char>(v >> 8));
    }
    void startCrc() { m_crc = 0xffffffffu; }
    // The complement is taken before be32() feeds its own bytes into m_crc; the next startCrc()
    // discards what that leaves.
    void endCrc() { be32(~m_crc); }
    std::uint32_t adler() const { return (m_b << 16) | m_a; }
    void chunk(const char* type, std::uint32_t length)
    {
        // The length stays outside the CRC, the type is inside it.
        be32(length);
        startCrc();
        bytes(reinterpret_cast<const unsigned char*>(type), 4);
    }

private:
    FILE* m_f;
    std::uint32_t m_crc = 0xffffffffu;
    std::uint32_t m_a = 1, m_b = 0;
};

}  // namespace

std::uint32_t png_crc(std::uint32_t crc, const unsigned char* data, std::size_t len)
{
    return ~crcUpdate(~crc, data, len);
}

void write_png(FILE* stream, std::uint32_t width, std::uint32_t height, const unsigned char* pixels, bool alpha)
{
    static const unsigned char kSignature[8] = {0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a};
    const std::uint32_t c = alpha ? 4 : 3;
    const std::uint32_t stride = width * c + 1;
    Out out(stream);
    out.bytes(kSignature, 8);

    out.chunk("IHDR", 13);
    out.be32(width);
    out.be32(height);
    out.byte(8);
    out.byte(alpha ? 6 : 2);
    out.byte(0);
    out.byte(0);
    out.byte(0);
    out.endCrc();

    // Two zlib header bytes, 5 bytes of block header plus the stride for each row, 4 bytes of
    // Adler-32. For 2 x 2 pixels without alpha the stride is 2 * 3 + 1 = 7 and the length 2 + 2 *
    // 12 + 4 = 30.
    out.chunk("IDAT", 2 + height * (5 + stride) + 4);
    out.byte(0x78);
    out.byte(0x01);
    for (std::uint32_t y = 0; y < height; ++y) {
        out.byte(y + 1 == height ? 1 : 0);
        out.le16(static_cast<std::uint16_t>(stride));
        out.le16(static_cast<std::uint16_t>(~stride));
        // The row's filter byte (0, none) belongs to the uncompressed data, so the Adler-32 counts
        // it; the block header before it does not.
        out.byte(0, true);
        out.bytes(pixels + std::size_t(y) * (stride - 1), stride - 1, true);
    }
    out.be32(out.adler());
    out.endCrc();

    out.chunk("IEND", 0);
    out.endCrc();
}

}  // namespace orvdesktop
