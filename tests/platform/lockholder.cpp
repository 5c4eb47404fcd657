// Holds the single-instance lock given as argument until killed.
#include "sys/instancelock.h"

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    orvsys::InstanceLock lock(argv[1]);
    if (lock.acquire() != orvsys::InstanceLock::Acquired)
        return 1;
    std::printf("locked\n");
    std::fflush(stdout);
    for (;;)
        pause();
}
