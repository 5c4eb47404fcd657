/*
 * Wraps a QImage for loading, composing and saving small pictures. A null QImage stands for "no
 * picture": failed loads and refused sizes leave one, and the other operations test for it before
 * they work. Composing usually means Create for a canvas, Mix for each layer from back to front,
 * then Save, which writes through a descriptor from open_private_file.
 */
#include "desktop/cximage.h"

#include "sys/privatefiles.h"

#include <QFile>
#include <QImageReader>
#include <QPainter>

#include <fcntl.h>
#include <unistd.h>

namespace orvdesktop {

namespace {

const char* formatName(int format)
{
    switch (format) {
    case CxImage::FormatBmp:
        return "BMP";
    case CxImage::FormatPng:
        return "PNG";
    default:
        return nullptr;
    }
}

}  // namespace

CxImage::CxImage(const QImage& image) : m_image(image) {}

bool CxImage::Load(const std::string& path, int format)
{
    // The old picture is dropped first, so a failed load cannot leave it behind as if it were the
    // new one.
    m_image = QImage();
    const char* name = formatName(format);
    if (!name)
        return false;
    QImageReader reader(QString::fromStdString(path), name);
    reader.setDecideFormatFromContent(false);
    m_image = reader.read();
    return IsValid();
}

bool CxImage::Create(int width, int height, int bpp)
{
    if (width <= 0 || height <= 0 || (bpp != 24 && bpp != 32)) {
        m_image = QImage();
        return false;
    }
    m_image = QImage(width, height, bpp == 32 ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    // A new QImage has uninitialised pixels until it is filled.
    m_image.fill(Qt::black);
    return IsValid();
}

int CxImage::GetBpp() const
{
    if (!IsValid())
        return 0;
    // Alpha is asked first because the stored depth can mislead: Format_RGB32 takes 32 bits a
    // pixel but has no alpha, and so counts as 24.
    return m_image.hasAlphaChannel() ? 32 : m_image.depth() >= 24 ? 24 : m_image.depth();
}

bool CxImage::IncreaseBpp(int bpp)
{
    if (!IsValid())
        return false;
    if (bpp <= GetBpp())
        return true;
    m_image = m_image.convertToFormat(bpp >= 32 ? QImage::Format_ARGB32 : QImage::Format_RGB888);
    return IsValid();
}

bool CxImage::Resample(int width, int height, int mode, CxImage* out) const
{
    if (!out || !IsValid() || width <= 0 || height <= 0)
        return false;
    out->m_image = m_image.scaled(width, height, Qt::IgnoreAspectRatio,
                                  mode == 1 ? Qt::SmoothTransformation : Qt::FastTransformation);
    out->m_quality = m_quality;
    return out->IsValid();
}

void CxImage::Mix(const CxImage& src, MixOp, int x, int y)
{
    if (!IsValid() || !src.IsValid())
        return;
    // Painting is done on a premultiplied copy, then the former format is restored, so a 24 bit
    // canvas stays 24 bit even when src has alpha.
    const QImage::Format keep = m_image.format();
    QImage canvas = m_image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&canvas);
    p.drawImage(x, y, src.m_image);
    p.end();
    m_image = canvas.convertToFormat(keep);
}

bool CxImage::Save(const std::string& path, int format) const
{
    const char* name = formatName(format);
    // Tested before the file is opened, since O_TRUNC would already have emptied an existing file.
    if (!IsValid() || !name)
        return false;
    const int fd = orvsys::open_private_file(path, O_WRONLY | O_TRUNC);
    if (fd < 0)
        return false;
    QFile file;
    // Once open succeeds, file owns the descriptor and closes it; until then it has to be closed
    // by hand.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    // Qt takes the quality of a PNG as its compression setting, so -1 asks for the default instead
    // of m_quality.
    const bool ok = m_image.save(&file, name, format == FormatPng ? -1 : m_quality);
    file.close();
    return ok;
}

}  // namespace orvdesktop
