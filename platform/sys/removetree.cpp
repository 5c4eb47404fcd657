/*
 * Deletes a folder depth first, working from descriptors so that renaming a parent folder
 * meanwhile cannot redirect the removal. A failed entry does not stop the others, but the folders
 * above it then stay, and the first error is the one reported through errno.
 */
#include "sys/removetree.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvsys {

namespace {

// Deeper trees than this are not walked: a descriptor stays open per level.
const int kMaxDepth = 64;

bool is_component(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos;
}

// Empties and removes the folder `name` of the folder open as parentFd.
bool remove_at(int parentFd, const char* name, int depth, int* firstError)
{
    auto fail = [firstError](int error) {
        if (*firstError == 0)
            *firstError = error;
        return false;
    };
    // The named folder is depth 0, so folders down to depth 64 are opened and one at 65 fails with
    // ELOOP.
    if (depth > kMaxDepth)
        return fail(ELOOP);
    const int fd = openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    // With O_NOFOLLOW a link can give ELOOP; it is reported as not a folder, which also keeps it
    // apart from the depth limit.
    if (fd < 0)
        return fail(errno == ELOOP ? ENOTDIR : errno);
    DIR* dir = fdopendir(fd);
    if (!dir) {
        const int error = errno;
        close(fd);
        return fail(error);
    }
    bool ok = true;
    while (dirent* entry = readdir(dir)) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        struct stat st;
        if (fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = fail(errno);
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            // The call stands before ok, so that an earlier failure does not short-circuit it and
            // leave this subfolder untouched.
            ok = remove_at(fd, entry->d_name, depth + 1, firstError) && ok;
        } else if (unlinkat(fd, entry->d_name, 0) != 0) {
            ok = fail(errno);
        }
    }
    // Also closes fd, which the stream has owned since fdopendir succeeded.
    closedir(dir);
    if (!ok)
        return false;
    if (unlinkat(parentFd, name, AT_REMOVEDIR) != 0)
        return fail(errno);
    return true;
}

}  // namespace

bool remove_folder_tree(const std::string& parent, const std::string& name)
{
    if (!is_component(name)) {
        errno = EINVAL;
        return false;
    }
    const int parentFd = open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0)
        return false;
    struct stat st;
    int error = 0;
    if (fstatat(parentFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        error = errno;
    } else if (!S_ISDIR(st.st_mode)) {
        error = ENOTDIR;
    } else {
        remove_at(parentFd, name.c_str(), 0, &error);
    }
    close(parentFd);
    errno = error;
    return error == 0;
}

}  // namespace orvsys
