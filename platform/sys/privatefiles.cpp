/*
 * Finds the user's data folder and creates or opens private folders and files. Ownership and type
 * are checked after the create or open step, so something that already existed under the name has
 * to pass the same test as something new.
 */
#include "sys/privatefiles.h"

#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace orvsys {

std::string user_data_folder()
{
    const char* xdg = getenv("XDG_DATA_HOME");
    std::string base;
    if (xdg && xdg[0] == '/') {
        base = xdg;
    } else {
        const char* home = getenv("HOME");
        if (home && home[0] == '/') {
            base = std::string(home) + "/.local/share";
        } else {
            struct passwd pw;
            struct passwd* found = nullptr;
            std::vector<char> buf(16384);
            // The account database is the last resort, for a process started without a usable
            // HOME.
            if (getpwuid_r(geteuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
                base = std::string(found->pw_dir) + "/.local/share";
        }
    }
    if (base.empty())
        return {};
    return base + "/orvmeeting";
}

bool make_private_folder(const std::string& path)
{
    if (path.empty())
        return false;
    // Creates each prefix that ends at a slash or at the end: "/a/b" gives "/a", then "/a/b".
    // Starting at 1 skips the leading slash.
    for (size_t pos = 1; pos <= path.size(); ++pos) {
        if (pos != path.size() && path[pos] != '/')
            continue;
        const std::string part = path.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid())
        return false;
    if ((st.st_mode & 077) != 0 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

int open_private_file(const std::string& path, int flags)
{
    int fd = open(path.c_str(), flags | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        // Set after close, which may change errno.
        errno = EPERM;
        return -1;
    }
    return fd;
}

}  // namespace orvsys
