// Stand-in "libvlccore.dll": imports the run-time library.
#define STANDIN_MEDIA_CORE_BUILDING
#include "devhost/standins/standin_libraries.h"
#include "devhost/standins/standin_log.h"

STANDIN_LIBRARY_ENTRY("libvlccore.dll")

int StandinMediaCoreLevel() { return 2 + StandinRuntimeLevel(); }
