// Files and folders that belong to one user alone: folders 0700 and files 0600,
// never reached through a link someone else planted, and checked to be the user's own.
#pragma once

#include <string>

namespace orvsys {

// The user's data folder: $XDG_DATA_HOME/orvmeeting, or ~/.local/share/orvmeeting
// when XDG_DATA_HOME is unset or not absolute. Empty when no home can be found.
std::string user_data_folder();

// mkdir -p where every folder it creates is 0700. The last folder must then be a
// folder of this user (a wider one of this user is narrowed to 0700); false when it
// is missing, not a folder, or another account's.
bool make_private_folder(const std::string& path);

// Opens path with flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC and mode 0600, refusing a
// final symbolic link and any file that is not a regular file of this user.
// Returns the descriptor, or -1 with errno set (ELOOP for a link, EPERM for a
// foreign or special file).
int open_private_file(const std::string& path, int flags);

}  // namespace orvsys
