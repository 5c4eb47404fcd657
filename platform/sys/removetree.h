// Removal of a folder with everything in it that never leaves the folder: links
// inside it are removed as links, never followed, and the folder itself is reached
// by name inside its parent, so a link planted in its place is refused.
#pragma once

#include <string>

namespace orvsys {

// Removes the folder `name` of the folder `parent` with all it holds. name is one
// path component (no "/", not "." or ".."); a name that is a link or no folder is
// refused with nothing removed. Entries are removed through descriptors of their
// folders, links as links. Returns true when the folder is gone; false with errno
// set (EINVAL for a bad name, ENOTDIR for a link or a file) when it, or some of
// its content, could not be removed.
bool remove_folder_tree(const std::string& parent, const std::string& name);

}  // namespace orvsys
