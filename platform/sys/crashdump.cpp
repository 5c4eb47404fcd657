/*
 * Writes a text dump when a fatal signal hits the process and then lets that signal kill it.
 * Installation prepares the path, the alternate stack and the signal dispositions ahead of time,
 * because the handler can count on neither the heap nor stdio. The handler writes each section
 * straight to a descriptor, restores the default action and raises the signal again. The checks
 * for a displaced handler ask the kernel for the current disposition, so no record of other
 * libraries' changes is kept.
 */
#include "sys/crashdump.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>

namespace orvsys {

namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGSYS};
char g_path[PATH_MAX];
// Set on first entry: a second fatal signal during the dump skips the dump and goes straight to
// dying.
volatile sig_atomic_t g_inHandler = 0;
bool g_installed = false;
// After a stack overflow the normal stack has no room for the handler's frame, so SA_ONSTACK makes
// it run here.
char g_altStack[64 * 1024];

// Async-signal-safe writers.
void put(int fd, const char* s)
{
    size_t n = strlen(s);
    while (n > 0) {
        ssize_t w = write(fd, s, n);
        if (w <= 0)
            return;
        s += w;
        n -= static_cast<size_t>(w);
    }
}

// Digits come out lowest first, so they are stored from the buffer's end backwards: 255 in base 16
// stores f, f, then x and 0, and prints 0xff. The do-while makes zero print as one digit.
void putNumber(int fd, unsigned long long v, int base)
{
    char buf[32];
    int i = sizeof(buf) - 1;
    buf[i] = '\0';
    const char* digits = "0123456789abcdef";
    do {
        buf[--i] = digits[v % base];
        v /= base;
    } while (v && i > 0);
    if (base == 16) {
        buf[--i] = 'x';
        buf[--i] = '0';
    }
    put(fd, buf + i);
}

void copyFile(int out, const char* path)
{
    int in = open(path, O_RDONLY);
    if (in < 0)
        return;
    char buf[4096];
    ssize_t r;
    while ((r = read(in, buf, sizeof(buf))) > 0) {
        ssize_t off = 0;
        while (off < r) {
            ssize_t w = write(out, buf + off, static_cast<size_t>(r - off));
            if (w <= 0)
                break;
            off += w;
        }
    }
    close(in);
}

// A new file of this user's, never an older dump or whatever a planted link points
// at: the old name goes first and the new file is created exclusively. -1 when
// that cannot be had; no dump is better than one written somewhere else.
int openFreshDump()
{
    unlink(g_path);
    int fd = open(g_path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid()) {
        close(fd);
        return -1;
    }
    return fd;
}

void handler(int sig, siginfo_t* info, void*)
{
    if (!g_inHandler) {
        g_inHandler = 1;
        int fd = openFreshDump();
        if (fd >= 0) {
            put(fd, "orvmeeting crash dump\nsignal: ");
            putNumber(fd, static_cast<unsigned>(sig), 10);
            put(fd, "\ncode: ");
            putNumber(fd, static_cast<unsigned>(info ? info->si_code : 0), 10);
            put(fd, "\nfault address: ");
            putNumber(fd, reinterpret_cast<unsigned long long>(info ? info->si_addr : nullptr), 16);
            put(fd, "\npid: ");
            putNumber(fd, static_cast<unsigned>(getpid()), 10);
            put(fd, "\n\nbacktrace:\n");
            void* frames[64];
            int n = backtrace(frames, 64);
            backtrace_symbols_fd(frames, n, fd);
            put(fd, "\nmodules:\n");
            // The load addresses let raw backtrace addresses be turned into offsets within a
            // module.
            copyFile(fd, "/proc/self/maps");
            close(fd);
        }
    }
    // Die of the same signal, with the default action.
    struct sigaction dfl;
    memset(&dfl, 0, sizeof(dfl));
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    // A signal is blocked while its own handler runs, so without the unblocking raise would only
    // leave it pending. Should raise return all the same, the exit code follows the shell's
    // convention, 139 for SIGSEGV (11).
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    _exit(128 + sig);
}

struct sigaction ourAction()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_sigaction = handler;
    sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&sa.sa_mask);
    return sa;
}

}  // namespace

void install_crash_handler(const char* fileName)
{
    if (fileName[0] == '/') {
        // strncpy adds no terminator when it cuts a name; the last byte of g_path is left out of
        // the limit and stays zero.
        strncpy(g_path, fileName, sizeof(g_path) - 1);
    } else {
        char cwd[PATH_MAX];
        // The 2 is for the slash and the terminator: "/home/a" and "dump.txt" need 7 + 8 + 2 = 17
        // bytes.
        if (!getcwd(cwd, sizeof(cwd)) || strlen(cwd) + strlen(fileName) + 2 > sizeof(g_path)) {
            strncpy(g_path, fileName, sizeof(g_path) - 1);
        } else {
            strcpy(g_path, cwd);
            strcat(g_path, "/");
            strcat(g_path, fileName);
        }
    }
    // backtrace() loads its unwinder on first use; do that now, outside any handler.
    void* warm[2];
    backtrace(warm, 2);

    stack_t ss;
    memset(&ss, 0, sizeof(ss));
    ss.ss_sp = g_altStack;
    ss.ss_size = sizeof(g_altStack);
    // An alternate stack belongs to one thread, here the one that installs the handler.
    sigaltstack(&ss, nullptr);

    struct sigaction sa = ourAction();
    for (int sig : kSignals)
        sigaction(sig, &sa, nullptr);
    g_installed = true;
}

bool handler_in_force(int sig)
{
    struct sigaction cur;
    // The flag is tested first because sa_sigaction may share its storage with sa_handler and only
    // counts when SA_SIGINFO is set.
    return sigaction(sig, nullptr, &cur) == 0 && (cur.sa_flags & SA_SIGINFO) && cur.sa_sigaction == handler;
}

int reassert_crash_handler()
{
    if (!g_installed)
        return 0;  // nothing of ours to put back
    int restored = 0;
    struct sigaction sa = ourAction();
    for (int sig : kSignals) {
        if (!handler_in_force(sig)) {
            sigaction(sig, &sa, nullptr);
            ++restored;
        }
    }
    return restored;
}

bool crash_handler_in_force()
{
    for (int sig : kSignals) {
        if (!handler_in_force(sig))
            return false;
    }
    return true;
}

}  // namespace orvsys
