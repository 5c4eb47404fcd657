// Installs the crash handler, lets a "library" replace it, then faults.
//   crashprobe reassert : the handler is put back before the fault
//   crashprobe plain    : the replacement stays in force
#include "shell/startup.h"

#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

static void foreign_handler(int)
{
    _exit(42);
}

int main(int argc, char** argv)
{
    install_crash_handler();
    struct sigaction sa;
    memset(&sa, 0, sizeof(sa));
    sa.sa_handler = foreign_handler;
    sigaction(SIGSEGV, &sa, nullptr);
    if (argc > 1 && strcmp(argv[1], "reassert") == 0)
        block_exception_filter_changes();
    void* page = mmap(nullptr, 4096, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    *static_cast<volatile int*>(page) = 1;
    return 0;
}
