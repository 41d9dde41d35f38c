// A shared library that is no package: it has no entry point of its own, though the run-time
// library it links to has one.
#include "SysUtils.h"

extern "C" Q_DECL_EXPORT int NotAPackage()
{
    return IntToStr(1).size();
}
