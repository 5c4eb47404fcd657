// A small image object in the manner of the image library the thumbnails were first
// made with, over QImage: loading and saving PNG, raising the depth, resampling,
// blank images and mixing one image into another. Only what the thumbnails need.
#pragma once

#include <QImage>

#include <string>

namespace orvdesktop {

class CxImage {
public:
    enum Format { FormatBmp = 1, FormatPng = 4 };
    enum MixOp { OpScreen = 0 };

    CxImage() = default;
    explicit CxImage(const QImage& image);

    // Reads a file of the format; false (and an invalid image) when it cannot.
    bool Load(const std::string& path, int format);
    // A blank (black, opaque) image of the size and bits a pixel (24 or 32).
    bool Create(int width, int height, int bpp);
    bool IsValid() const { return !m_image.isNull(); }
    int GetWidth() const { return m_image.width(); }
    int GetHeight() const { return m_image.height(); }
    int GetBpp() const;
    bool IsGrayScale() const { return IsValid() && m_image.isGrayscale(); }
    // Raises the image to at least bpp bits a pixel (24 or 32); never lowers it.
    bool IncreaseBpp(int bpp);
    void SetJpegQuality(int quality) { m_quality = quality; }
    int GetJpegQuality() const { return m_quality; }
    // A copy scaled to width x height into out; mode 1 is bilinear.
    bool Resample(int width, int height, int mode, CxImage* out) const;
    // Draws src over this image with its top-left corner at (x, y) (top-down
    // coordinates), blending by src's alpha.
    void Mix(const CxImage& src, MixOp op, int x, int y);
    // Writes the image in the format as a file of this user alone (0600, a link at
    // the path is refused); false when nothing was written.
    bool Save(const std::string& path, int format) const;
    void Clear() { m_image.fill(Qt::black); }
    void Destroy() { m_image = QImage(); }

    const QImage& image() const { return m_image; }

private:
    QImage m_image;
    int m_quality = 90;
};

}  // namespace orvdesktop
