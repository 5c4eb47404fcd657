// The QR code of a text as an uncompressed 24-bit bitmap file: error correction H,
// 8-bit mode, 4 x 4 pixels a module, rows stored top-down, no quiet zone.
#pragma once

#include <QByteArray>
#include <string>

constexpr int kQrModulePixels = 4;

// The whole bitmap file (headers and pixels) of text's QR code; empty when the
// encoder refuses the text (empty, or too long for any symbol).
QByteArray qr_bmp_bytes(const std::string& text);

// Writes qr_bmp_bytes(text) to fileName, owner-only, through a save file, so the
// earlier file stays whole until the new one is complete; a link standing at
// fileName is replaced, never written through. False when the encoder or the
// write fails, and any earlier file is then left as it was.
bool write_qr_bmp(const std::string& text, const std::string& fileName);
