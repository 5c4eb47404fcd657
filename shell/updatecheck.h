// The answer to the update check sent at start-up.
#pragma once

#include "webclient/replyrecords.h"

#include <QString>

enum class UpdateAction {
    None,      // nothing to do
    Required,  // start the maintenance tool, applying the update without asking
    Advised,   // start the maintenance tool, offering the update
    ShowError, // the check failed: show its message
};

UpdateAction update_action(const UpdateInfo& info);

// The maintenance tool in the application directory.
QString maintenance_tool_path();

// Handler of the update answer; runs on the GUI thread. Creates at most one
// update controller (a child of the application object) per run.
void on_check_update_result(bool result, UpdateInfo info);
