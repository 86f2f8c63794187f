// Stand-in "libvlc.dll": imports the media core library.
#define STANDIN_MEDIA_BUILDING
#include "devhost/standins/standin_libraries.h"
#include "devhost/standins/standin_log.h"

STANDIN_LIBRARY_ENTRY("libvlc.dll")

int StandinMediaLevel() { return 4 + StandinMediaCoreLevel(); }
