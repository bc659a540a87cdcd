// Library start-up and shut-down: the steps in their fixed order, undone in reverse.
#include "base/library.h"

#include "base/log.h"
#include "base/memory.h"
#include "base/platform.h"

int InitLibrary() {
    char directory[260];
    if (PlatformGetCurrentDirectory(directory, sizeof directory)) SetLogStartDirectory(directory);
    InitLogFile();
    return 0;
}

int EndLibrary() {
    TermLogFile();
    DumpTrackedAlloc();
    return 0;
}
