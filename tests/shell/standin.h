// A stand-in for a program that the code under test starts: a shell script that
// writes one file per start into <its folder>/calls/, one line each for the working
// directory (when asked for) and the arguments; and the reading of those files.
#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>
#include <QtTest>

namespace standin {

enum Lines { Arguments, WorkingDirAndArguments };

inline QByteArray script(Lines lines)
{
    const QByteArray record =
        lines == WorkingDirAndArguments ? "{ pwd; printf '%s\\n' \"$@\"; }" : "printf '%s\\n' \"$@\"";
    return "#!/bin/sh\n"
           "d=\"$(dirname \"$0\")/calls\"\n"
           "mkdir -p \"$d\"\n"
           + record + " > \"$d/$$.tmp\"\n"
           "mv \"$d/$$.tmp\" \"$d/$$.txt\"\n";
}

// Writes the script at path, executable by its owner.
inline void install(const QString& path, Lines lines)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(script(lines));
    f.close();
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The starts recorded in callsDir, in the order of their file names: the lines of each.
inline QList<QStringList> calls(const QString& callsDir)
{
    QList<QStringList> out;
    for (const QString& name : QDir(callsDir).entryList({"*.txt"}, QDir::Files, QDir::Name)) {
        QFile f(callsDir + "/" + name);
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QStringList lines = QString::fromUtf8(f.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        out << lines;
    }
    return out;
}

// Waits up to 10 s for a recorded start that matches (a sentinel started last), lets
// stragglers land, then returns every start recorded.
template <class Match>
QList<QStringList> callsUpTo(const QString& callsDir, Match match)
{
    auto seen = [&] {
        for (const QStringList& call : calls(callsDir)) {
            if (match(call))
                return true;
        }
        return false;
    };
    [&] { QTRY_VERIFY_WITH_TIMEOUT(seen(), 10000); }();
    QTest::qWait(200);
    return calls(callsDir);
}

}  // namespace standin
