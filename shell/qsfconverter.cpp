/*
 * Finds the recordings of a folder that still need converting and hands them to an external
 * program. start_qsf_converter gets the files from list_qsf_files, packs them into arguments with
 * the output folder, and checks the program before launching it. Nothing here waits for the
 * converter or learns how it ended; the names in trans.txt decide what a later call skips.
 */
#include "shell/qsfconverter.h"

#include "orvmedia/media.h"
#include "shell/apputils.h"
#include "shell/cappsettings.h"

#include <QDebug>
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
    // The name a&b%.qsf becomes a%26b%25.qsf. Were the percent sign replaced last, the %26 just
    // made would turn into %2526.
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
    // Paths are encoded one by one before the join, so a bare & only separates files: /r/a.qsf and
    // /r/b&c.qsf give /r/a.qsf&/r/b%26c.qsf.
    return {QStringLiteral("--cmd=t2m"),
            QStringLiteral("--progress-only=true"),
            QStringLiteral("--addTimeStamp=%1").arg(addTimeStamp ? "true" : "false"),
            QStringLiteral("--multiQsf=") + encoded.join(QLatin1Char('&')),
            QStringLiteral("--mp4=") + encode_qsf_path(folder) + QLatin1Char('/')};
}

bool start_qsf_converter(const QString& folder, QString* error)
{
    // An empty folder name or a folder with nothing to convert counts as success, and *error is
    // left untouched.
    if (folder.isEmpty())
        return true;
    const QStringList files = list_qsf_files(folder);
    if (files.isEmpty())
        return true;
    const QString program = qsf_converter_program();
    QProcess process;
    process.setProgram(program);
    process.setArguments(qsf_converter_arguments(files, folder, CAppSettings::instance()->attachTimestampToRecord()));
    const QFileInfo file(program);
    QString reason;
    // The first reason that applies is kept, and the launch is tried only when both file checks
    // pass. Success means the process was started, not that it converted anything.
    if (!file.exists())
        reason = QString::fromUtf8("转码程序不存在：%1").arg(QDir::toNativeSeparators(program));
    else if (!file.isFile() || !file.isExecutable())
        reason = QString::fromUtf8("转码程序无法运行：%1").arg(QDir::toNativeSeparators(program));
    else if (!process.startDetached())
        reason = QString::fromUtf8("转码程序启动失败：%1（%2）").arg(QDir::toNativeSeparators(program), process.errorString());
    if (reason.isEmpty())
        return true;
    qWarning().noquote() << "converter not started:" << reason;
    if (error)
        *error = reason;
    return false;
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
        // A line must equal the whole file name to take it out; lines that match no recording
        // change nothing. Reading stops early once no name is left.
        while (!names.isEmpty() && !in.atEnd())
            names.remove(in.readLine());
        trans.close();
    }

    // A QSet has no fixed order, so the names are sorted to give the same list for the same folder
    // each time.
    QStringList sorted = names.values();
    std::sort(sorted.begin(), sorted.end());
    QStringList paths;
    paths.reserve(sorted.size());
    for (const QString& name : sorted)
        paths << folder + QLatin1Char('/') + name;
    return paths;
}
