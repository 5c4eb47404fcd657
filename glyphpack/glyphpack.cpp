// The images are compiled in as Qt resources; their registration runs when the
// library is loaded and is undone when it is unloaded.
#include "glyphpack/glyphpack.h"

int nglyphpack = 0;

Cglyphpack::Cglyphpack() = default;

Cglyphpack& Cglyphpack::operator=(const Cglyphpack&)
{
    return *this;
}

int fnglyphpack()
{
    return 42;
}
