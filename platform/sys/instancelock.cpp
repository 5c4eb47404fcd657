/*
 * Holds an exclusive flock for as long as m_fd is open; a negative m_fd means not locked, which
 * makes repeated acquire and release calls harmless.
 */
#include "sys/instancelock.h"

#include "sys/privatefiles.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace orvsys {

InstanceLock::InstanceLock(std::string path) : m_path(std::move(path)) {}

InstanceLock::~InstanceLock()
{
    release();
}

InstanceLock::Outcome InstanceLock::acquire()
{
    if (m_fd >= 0)
        return Acquired;
    int fd = open_private_file(m_path, O_RDWR);
    if (fd < 0) {
        struct stat st;
        // The open has failed; a look at the name itself, not through a link, tells a foreign
        // object from an ordinary error.
        if (lstat(m_path.c_str(), &st) == 0 && (st.st_uid != geteuid() || !S_ISREG(st.st_mode)))
            return Foreign;
        return Failed;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int err = errno;
        close(fd);
        return err == EWOULDBLOCK ? HeldElsewhere : Failed;
    }
    m_fd = fd;
    return Acquired;
}

void InstanceLock::release()
{
    if (m_fd >= 0) {
        flock(m_fd, LOCK_UN);
        close(m_fd);
        m_fd = -1;
    }
}

}  // namespace orvsys
