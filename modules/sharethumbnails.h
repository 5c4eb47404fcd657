// The pieces of the share picker's thumbnails: the grey placeholder, the program
// icon of a window, the icon drawn into a window's thumbnail, and the user's own
// thumbnail folder, emptied before each listing.
#pragma once

#include <QString>

#include <cstdint>
#include <string>

// Thumbnail size of a captured source, and of the placeholder.
const int kThumbWidth = 190;
const int kThumbHeight = 140;
const int kPlaceholderWidth = 190;
const int kPlaceholderHeight = 125;
const unsigned char kPlaceholderGrey = 0x78;

// The user's own folder for thumbnails ("share-thumbnails" in the user's data folder,
// 0700), with a final "/"; empty when it cannot be made.
QString share_thumbnail_folder();
// Removes every thumbnail (".png" file) of the folder; other files stay.
void clear_share_thumbnails(const QString& folder);

// Writes the 190 x 125 grey placeholder as an owner-only file; false (with the
// debug line " carete failed " and the path) when the file cannot be made.
bool write_placeholder_png(const std::string& path);

// The icon of the window's program as PNG at path, 32 pixels at most: the window's
// own icon, or else the generic program icon of the application directory.
// 0 on success, 1000 when neither could be written.
int save_process_icon_png(std::uint32_t window, const std::string& path);

// The thumbnail with the icon drawn at its top right corner, written to output;
// 0 on success, 1000 when either picture is unusable or the icon is not narrower.
int mix_icon_thumbnail(const std::string& iconPath, const std::string& thumbPath, const std::string& outputPath);

// "Desktop" shown as "桌面" on a monitor, and a title longer than 24 characters
// cut to 19 and "..." (measured before the replacement).
QString share_source_title(const QString& name, int kind);
