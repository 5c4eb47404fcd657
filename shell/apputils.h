// Application directory, localised texts, style sheets and window placement.
#pragma once

#include <QLocale>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>
#include <string>

class QFontMetrics;
class QLabel;
class QSaveFile;
class QWidget;

// Environment variable that moves the application directory (tests run each in
// their own temporary directory).
constexpr const char* kAppDirEnv = "ORVMEETING_APP_DIR";

// The folder of the program (or the override above), "/"-separated, ending in "/".
QString app_dir_path();

// The user's runtime folder for the single-instance lock and the join-request
// socket: Qt's runtime location, or, when Qt has none (its shared fallback in the
// temporary folder was taken by another account), a private folder in the user's
// data folder (0700, the user's own, checked). Empty when neither can be had.
QString private_runtime_folder();

// Opens file for writing a file of the user's alone: a symbolic link at its name is
// taken away first (a save file would write through it) and the new file is 0600.
// False, with nothing written, when either fails.
bool open_private_save_file(QSaveFile* file);

// The text of a dotted key from custom/stringVars.json, or an empty text.
QString get_string_var(const QString& key);

// The string member `key` of the JSON object in `file`, or an empty text. A good
// file is parsed once; a missing or broken one is tried again at each lookup.
QString read_json_string_value(const QString& file, const QString& key);

// The style sheet at app_dir_path() + relativePath with every "ABSOLUTE_PATH"
// replaced by the application directory; empty when the file cannot be opened.
QString read_qss_file(const QString& relativePath);

// The top-left point at which a window of the given size is centred over the anchor's
// rectangle (integer halves), moved as little as needed to lie inside the screen's
// available area; a window larger than that area keeps to its top-left corner. An
// empty screen rectangle leaves the centred point as it is.
QPoint centred_within(const QRect& anchor, const QSize& size, const QRect& screen);

// The top-left point at which widget is centred over anchor (a window, or a widget
// inside one, taken where it is on the screen), kept on the anchor's screen; outputs
// unchanged when either is missing.
void center_over(QWidget* anchor, QWidget* widget, int* x, int* y);

// The text cut to fit width pixels with "…" in place of what is left out; the last
// keep characters (role marks after a name, a file's name after its folder) stay
// whole as long as they fit, else the text is cut at its end.
QString elided_keeping_end(const QString& text, int keep, const QFontMetrics& metrics, int width);
// Shows text on label cut to the label's width (elided_keeping_end), the whole text
// as the label's tool tip when it had to be cut (no tool tip when it fits).
void set_elided_text(QLabel* label, const QString& text, int keep = 0);

// UTF-8 text in the local 8-bit code page.
std::string utf8_to_local(const char* utf8);

// Maps the interface font family of the texts ("微软雅黑") to an installed CJK font.
void install_font_substitutes();

// The family the windows and toasts use for Chinese texts.
QString ui_font_family();

// The locale the windows write dates and times in: the windows speak Chinese, so
// weekday names and the 上午/下午 marks are Chinese whatever the system's locale is.
QLocale ui_locale();
