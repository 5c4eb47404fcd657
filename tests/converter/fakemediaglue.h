// A double of the converter library for tests of the worker and the window: it
// records every call in order and behaves by the recording's file name.
//   "refused" in the name: create gives null.
//   "nostart": start returns false.
//   "fails": the run ends with a failure result.
//   "nooutput": the run ends with success but writes no file.
//   "writing": recordingState says its recorder still writes it; "cutshort": its
//   recorder ended without completing it (both convert as below when converted).
//   otherwise: it reports progress 50, 100, 150, runs for three polls, writes
//   the output and ends with success.
#pragma once

#include <QStringList>

namespace fakeglue {

// "create <path>", "setOutputPath <path>", "setConvertOption1 0", ..., "start 100",
// "stop", "result", "destroy <path>"; isRunning polls are not listed.
QStringList calls();
void clear();

}  // namespace fakeglue
