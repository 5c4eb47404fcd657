// The converter's rules as plain functions: its command line, the list of
// recordings it is given, the path check and the list of converted recordings.
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

// Every argument after the program name that splits at "=" into exactly two parts
// (empty parts counted), from the part before to the part after; a later key
// replaces an earlier one.
QMap<QString, QString> qsf_argument_map(const QStringList& arguments);

// A switch of the command line: on when the value, lower-cased, is "true".
bool qsf_switch_on(const QString& value);

// The paths of a "--multiQsf" value: split at every "&" (empty parts kept), then
// each part's "%25", "%26" and "%3D" decoded back to "%", "&" and "=" (the
// client's launcher encodes them so that such names survive the split). Empty
// for an empty value.
QStringList qsf_pending_list(const QString& multiQsf);

// The launcher's encoding undone: "%25", "%26", "%3D" (either case) in one pass.
QString qsf_decode_path(const QString& part);

// True when the text holds a character of the range U+4E00 to U+9FA5.
bool has_chinese_characters(const QString& text);

// Appends the recording's file name and a line feed to "trans.txt" in its folder
// (created owner-only when missing, never through a link). False when it could not.
bool append_trans_entry(const QString& recordingPath);

// The path the converter library writes a recording's video to, without the ".mp4"
// it adds: the output folder (the recording's own folder when empty) and the
// recording's name less its last suffix.
QString qsf_output_base(const QString& recordingPath, const QString& outputFolder);
