// Start-up pieces of main: crash handler, single instance, meta types.
#pragma once

#include <QStringList>

// Everything is drawn with widgets and QPainter: Qt's X11 plug-in is told to load no
// OpenGL integration (and with it no GL driver) unless the environment names one.
// Called before the application object exists.
void turn_off_gl_integration();

// Installs the fatal-signal handler that writes "core.dmp" in the working directory.
void install_crash_handler();

// Puts the crash handler back where later code replaced it; main calls it again
// once the login window (and with it the engine) has started, and every room
// window once it has made its module pages.
void block_exception_filter_changes();

// 1 when another instance runs, 0 otherwise. The running instance is asked over its
// join socket to bring its window to the front; only when that request cannot be
// delivered is the user told with running_instance_text. A lock file that is not the
// user's own is reported to the user as what it is, and the program runs on
// unchecked, as it does when no lock can be made.
int check_single_instance();

// Sends the show request (kShowRequestMessage) to the join socket of the running
// instance; true once it is written.
bool ask_running_instance_to_show();

// "<program> 程序正在运行...", with the program's file name on this system.
QString running_instance_text();

// The lock file of the single-instance check, in private_runtime_folder(); empty
// when there is no such folder.
QString single_instance_lock_path();

// Registers the types of every cross-thread signal under the names they are written with.
void register_meta_types();

// The names register_meta_types registers, in order.
QStringList registered_meta_type_names();
