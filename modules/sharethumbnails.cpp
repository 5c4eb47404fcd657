/*
 * Makes the PNG files behind the share picker and the titles shown with them. The functions share
 * no state and pass pictures on as file paths: an icon written by save_process_icon_png can go to
 * mix_icon_thumbnail, which reads it and the thumbnail back from disk. Both of these return 0 or
 * 1000; the others report failure by false or an empty string.
 */
#include "modules/sharethumbnails.h"

#include "desktop/cximage.h"
#include "desktop/desktopsources.h"
#include "desktop/pngwriter.h"
#include "shell/apputils.h"
#include "sys/privatefiles.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

using orvdesktop::CxImage;

QString share_thumbnail_folder()
{
    const std::string data = orvsys::user_data_folder();
    if (data.empty())
        return QString();
    const std::string folder = data + "/share-thumbnails";
    if (!orvsys::make_private_folder(folder))
        return QString();
    return QString::fromStdString(folder) + "/";
}

void clear_share_thumbnails(const QString& folder)
{
    if (folder.isEmpty())
        return;
    // QDir::System also lists broken links, which QDir::Files alone would leave behind.
    QDir dir(folder);
    // Links are removed as links; nothing they point to is touched.
    for (const QString& name : dir.entryList({"*.png"}, QDir::Files | QDir::System | QDir::Hidden))
        ::unlink(QFile::encodeName(dir.filePath(name)).constData());
}

bool write_placeholder_png(const std::string& path)
{
    const int fd = orvsys::open_private_file(path, O_WRONLY | O_TRUNC);
    FILE* f = fd >= 0 ? ::fdopen(fd, "wb") : nullptr;
    if (!f) {
        // A failed fdopen leaves the descriptor with the caller; once it succeeds, fclose closes
        // both.
        if (fd >= 0)
            ::close(fd);
        qDebug() << " carete failed " << QString::fromStdString(path);
        return false;
    }
    const std::vector<unsigned char> pixels(std::size_t(kPlaceholderWidth) * kPlaceholderHeight * 3, kPlaceholderGrey);
    orvdesktop::write_png(f, kPlaceholderWidth, kPlaceholderHeight, pixels.data(), false);
    std::fclose(f);
    return true;
}

int save_process_icon_png(std::uint32_t window, const std::string& path)
{
    const int kMaxIcon = 32;
    QImage icon = orvdesktop::window_icon(window);
    if (icon.isNull()) {
        // A program that names no icon is offered with the generic one.
        CxImage generic;
        if (!generic.Load((app_dir_path() + "custom/images/share/program.png").toStdString(), CxImage::FormatPng))
            return 1000;
        icon = generic.image();
    }
    // The longer side becomes 32 and the other follows: 64 x 48 turns into 32 x 24. Smaller icons
    // are not enlarged.
    if (icon.width() > kMaxIcon || icon.height() > kMaxIcon)
        icon = icon.scaled(kMaxIcon, kMaxIcon, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return CxImage(icon).Save(path, CxImage::FormatPng) ? 0 : 1000;
}

int mix_icon_thumbnail(const std::string& iconPath, const std::string& thumbPath, const std::string& outputPath)
{
    CxImage icon, thumb, out;
    int result = 1000;
    // The results of Load need no check here: a failed load leaves a null image of width 0, which
    // the size test below turns away.
    icon.Load(iconPath, CxImage::FormatPng);
    thumb.Load(thumbPath, CxImage::FormatPng);
    if (icon.GetWidth() && icon.GetHeight() && thumb.GetWidth() && thumb.GetHeight()
        && icon.GetWidth() < thumb.GetWidth()) {
        out.Create(thumb.GetWidth(), thumb.GetHeight(), thumb.GetBpp() >= 32 ? 32 : 24);
        // The order matters: the icon goes on last, or the thumbnail would cover it. With a 190
        // wide thumbnail and a 32 wide icon, the icon starts at x = 158.
        out.Mix(thumb, CxImage::OpScreen, 0, 0);
        out.Mix(icon, CxImage::OpScreen, thumb.GetWidth() - icon.GetWidth(), 0);
        if (out.Save(outputPath, CxImage::FormatPng))
            result = 0;
    }
    icon.Destroy();
    thumb.Destroy();
    out.Destroy();
    return result;
}

QString share_source_title(const QString& name, int kind)
{
    const int length = name.length();
    QString title = name;
    if (kind == 1)
        title.replace(QStringLiteral("Desktop"), QString::fromUtf8("桌面"));
    // A 26 character name holding one "Desktop" shrinks to 21 on a monitor, yet is still cut,
    // giving 19 + 3 = 22 characters.
    if (length > 24)
        title = title.left(19) + QStringLiteral("...");
    return title;
}
