// Start of the recording converter on the recordings of a folder not converted yet.
#pragma once

#include <QString>
#include <QStringList>

// The converter program in the application directory.
QString qsf_converter_program();

// A path for the converter's command line: "%", "&" and "=" percent-encoded
// ("%" first), so that the converter's splitting at "&" and "=" leaves it whole.
QString encode_qsf_path(const QString& path);

// The five arguments for the given files (folder + "/" + name) and output folder.
QStringList qsf_converter_arguments(const QStringList& files, const QString& folder, bool addTimeStamp);

// Starts the converter, detached, on the unconverted recordings of folder;
// does nothing when there are none. False when the converter is missing or could
// not be started: the reason, a sentence for the user, is logged and put in *error.
bool start_qsf_converter(const QString& folder, QString* error = nullptr);

// The paths of the ".qsf" files of folder whose names "trans.txt" does not list,
// sorted by name; a recording that its recorder still writes is left out.
QStringList list_qsf_files(const QString& folder);
