// Hands an update over to the installed maintenance tool.
//
// start() runs the tool detached, in its own folder, with the arguments
//   "--updater" "--display-level=<n>"
// where n is the DisplayLevel: 0 (AutomaticLevel) for an update that is required
// and is applied without asking, 2 (InfoLevel) for one that is advised and is
// offered to the user. The tool checks for and applies the update on its own.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

namespace QtAutoUpdater {

class UpdateController : public QObject {
    Q_OBJECT
public:
    enum DisplayLevel {
        AutomaticLevel = 0,
        ExitLevel = 1,
        InfoLevel = 2,
        ExtendedInfoLevel = 3,
        ProgressLevel = 4,
        AskLevel = 5,
    };
    Q_ENUM(DisplayLevel)

    // maintenanceToolPath must be absolute; a relative path is never resolved
    // against the working directory.
    UpdateController(const QString& maintenanceToolPath, QObject* parent);

    QString maintenanceToolPath() const { return m_toolPath; }

    // Starts the tool; false when it is not an existing executable file at an
    // absolute path, or could not be started.
    bool start(DisplayLevel level);

    static QStringList toolArguments(DisplayLevel level);

private:
    QString m_toolPath;
};

}  // namespace QtAutoUpdater
