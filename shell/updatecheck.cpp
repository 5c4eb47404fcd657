/*
 * Turns the service's answer to the update request into one action and carries it out.
 * update_action decides from the record alone and has no side effects; on_check_update_result acts
 * on the decision by starting the updater or showing the error.
 */
#include "shell/updatecheck.h"

#include "shell/apputils.h"
#include "shell/msgbox.h"
#include "sys/updatecontroller.h"

#include <QCoreApplication>
#include <QDebug>

UpdateAction update_action(const UpdateInfo& info)
{
    if (info.ret == 0) {
        // must_upgrade is tested first, so it wins when both flags are set. Codes other than 0 and
        // -1 end in None, without a message.
        if (info.must_upgrade)
            return UpdateAction::Required;
        if (info.need_upgrade)
            return UpdateAction::Advised;
        return UpdateAction::None;
    }
    if (info.ret == -1)
        return UpdateAction::ShowError;
    return UpdateAction::None;
}

QString maintenance_tool_path()
{
#ifdef Q_OS_WIN
    return app_dir_path() + QStringLiteral("maintenancetool.exe");
#else
    return app_dir_path() + QStringLiteral("maintenancetool");
#endif
}

namespace {

void start_updater(QtAutoUpdater::UpdateController::DisplayLevel level)
{
    // The flag is never reset, so later answers in the same run start no second updater, whatever
    // their level.
    static bool created = false;
    if (created)
        return;
    created = true;
    auto* controller = new QtAutoUpdater::UpdateController(maintenance_tool_path(), QCoreApplication::instance());
    controller->start(level);
}

}  // namespace

// The bool is ignored; the outcome rests on info.ret and its flags.
void on_check_update_result(bool, UpdateInfo info)
{
    switch (update_action(info)) {
    case UpdateAction::Required:
        start_updater(QtAutoUpdater::UpdateController::AutomaticLevel);
        break;
    case UpdateAction::Advised:
        start_updater(QtAutoUpdater::UpdateController::InfoLevel);
        break;
    case UpdateAction::ShowError:
        qDebug().noquote() << "update respond err=" + info.msg;
        show_error_box(info.msg, nullptr);
        break;
    case UpdateAction::None:
        break;
    }
}
