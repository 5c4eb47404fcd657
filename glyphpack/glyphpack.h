// The annotation toolbar's image library: 27 PNG images as the resources
// ":/PNG/<id>", there while the library is loaded; besides them a class, a
// function and a variable that carry nothing.
#pragma once

#include <QtGlobal>

#if defined(GLYPHPACK_LIBRARY)
#define GLYPHPACK_EXPORT Q_DECL_EXPORT
#else
#define GLYPHPACK_EXPORT Q_DECL_IMPORT
#endif

class GLYPHPACK_EXPORT Cglyphpack {
public:
    Cglyphpack();
    Cglyphpack& operator=(const Cglyphpack&);
};

// 0 at load.
extern GLYPHPACK_EXPORT int nglyphpack;

// Returns 42.
GLYPHPACK_EXPORT int fnglyphpack();
