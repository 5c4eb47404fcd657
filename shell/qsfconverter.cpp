#include "shell/qsfconverter.h"

#include "orvmedia/media.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTextCodec>
#include <QTextStream>

#include <algorithm>

QString qsf_converter_program()
{
#ifdef Q_OS_WIN
    return app_dir_path() + QStringLiteral("QsfRecorder.exe");
#else
    return app_dir_path() + QStringLiteral("QsfRecorder");
#endif
}

QString encode_qsf_path(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('%'), QLatin1String("%25"));
    out.replace(QLatin1Char('&'), QLatin1String("%26"));
    out.replace(QLatin1Char('='), QLatin1String("%3D"));
    return out;
}

QStringList qsf_converter_arguments(const QStringList& files, const QString& folder, bool addTimeStamp)
{
    QStringList encoded;
    encoded.reserve(files.size());
    for (const QString& file : files)
        encoded << encode_qsf_path(file);
    return {QStringLiteral("--cmd=t2m"),
            QStringLiteral("--progress-only=true"),
            QStringLiteral("--addTimeStamp=%1").arg(addTimeStamp ? "true" : "false"),
            QStringLiteral("--multiQsf=") + encoded.join(QLatin1Char('&')),
            QStringLiteral("--mp4=") + encode_qsf_path(folder) + QLatin1Char('/')};
}

void start_qsf_converter(const QString& folder)
{
    if (folder.isEmpty())
        return;
    const QStringList files = list_qsf_files(folder);
    if (files.isEmpty())
        return;
    const QStringList arguments =
        qsf_converter_arguments(files, folder, CAppSettings::instance()->attachTimestampToRecord());
    QProcess::startDetached(qsf_converter_program(), arguments);
}

QStringList list_qsf_files(const QString& folder)
{
    QDir dir(folder);
    if (!QFileInfo(folder).isDir())
        return {};
    QSet<QString> names;
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& entry : entries) {
        // A recording still being written is not finished: it is offered once it is.
        if (entry.suffix() == QLatin1String("qsf")
            && orvmedia::writeState(QFile::encodeName(entry.filePath()).toStdString()) != orvmedia::WriteState::Writing)
            names.insert(entry.fileName());
    }
    if (names.isEmpty())
        return {};

    QFile trans(dir.filePath(QStringLiteral("trans.txt")));
    if (trans.exists() && trans.open(QIODevice::ReadOnly)) {
        QTextStream in(&trans);
        in.setCodec(QTextCodec::codecForLocale());
        while (!names.isEmpty() && !in.atEnd())
            names.remove(in.readLine());
        trans.close();
    }

    QStringList sorted = names.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList paths;
    paths.reserve(sorted.size());
    for (const QString& name : sorted)
        paths << folder + QLatin1Char('/') + name;
    return paths;
}
