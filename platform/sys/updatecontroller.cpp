/*
 * Checks the tool's path and launches it as a process of its own; success means that it started,
 * not that an update was applied.
 */
#include "updatecontroller.h"

#include <QFileInfo>
#include <QProcess>

namespace QtAutoUpdater {

UpdateController::UpdateController(const QString& maintenanceToolPath, QObject* parent)
    : QObject(parent), m_toolPath(maintenanceToolPath)
{
}

QStringList UpdateController::toolArguments(DisplayLevel level)
{
    // InfoLevel gives "--updater" and "--display-level=2", passed as separate arguments without a
    // shell.
    return {QStringLiteral("--updater"), QStringLiteral("--display-level=%1").arg(static_cast<int>(level))};
}

bool UpdateController::start(DisplayLevel level)
{
    const QFileInfo tool(m_toolPath);
    if (m_toolPath.isEmpty() || tool.isRelative() || !tool.isFile() || !tool.isExecutable())
        return false;
    return QProcess::startDetached(tool.absoluteFilePath(), toolArguments(level), tool.absolutePath());
}

}  // namespace QtAutoUpdater
