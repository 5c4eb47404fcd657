// Crash dump for fatal signals.
#pragma once

namespace orvsys {

// Installs the handler for SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT and SIGSYS.
// On a fatal signal it writes fileName (relative names resolve against the working
// directory at install time) with the signal, the fault address, a backtrace and
// the module map, then lets the process die of the signal. The dump is a new
// owner-only file: an older one is removed first, and where a new file cannot be
// created under the name (a folder there, a foreign file that cannot be removed)
// no dump is written.
void install_crash_handler(const char* fileName);

// Puts the handler back for every fatal signal whose disposition was changed
// since (a library may have installed its own): one sigaction query per signal,
// cheap enough to call after every step that may load libraries. Returns how
// many were restored; nothing before install_crash_handler.
int reassert_crash_handler();

// True when the handler is the current disposition of every fatal signal.
bool crash_handler_in_force();

}  // namespace orvsys
