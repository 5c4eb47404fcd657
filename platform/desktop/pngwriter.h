// A PNG writer without a compression library: 8-bit true colour, every row one
// stored deflate block. Used for pictures the program makes itself.
#pragma once

#include <cstdint>
#include <cstdio>

namespace orvdesktop {

// Writes a complete PNG of width x height pixels, rows top first, 3 bytes a pixel
// (R, G, B) or 4 with alpha (R, G, B, A), to an open stream; the caller opens and
// closes it. A row must fit one stored block (width x bytes a pixel + 1 <= 65535).
void write_png(FILE* stream, std::uint32_t width, std::uint32_t height, const unsigned char* pixels, bool alpha);

// The CRC-32 of PNG over len bytes, continuing from crc (start with 0).
std::uint32_t png_crc(std::uint32_t crc, const unsigned char* data, std::size_t len);

}  // namespace orvdesktop
