// Single-instance lock: an advisory lock on a file, released by the kernel when the
// process ends however it ends, so a crashed instance never leaves it stuck.
#pragma once

#include <string>

namespace orvsys {

class InstanceLock {
public:
    // path: the lock file, created owner-only when missing.
    explicit InstanceLock(std::string path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // Foreign: the lock's name is taken by something that is not this user's own
    // lock file (another account's file, a link); nothing is locked then.
    enum Outcome { Acquired, HeldElsewhere, Foreign, Failed };
    Outcome acquire();
    void release();
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_fd = -1;
};

}  // namespace orvsys
