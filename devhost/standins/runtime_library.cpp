// Stand-in "libgcc_s_seh-1.dll": the run-time library, which imports nothing of ours.
#define STANDIN_RUNTIME_BUILDING
#include "devhost/standins/standin_libraries.h"
#include "devhost/standins/standin_log.h"

STANDIN_LIBRARY_ENTRY("libgcc_s_seh-1.dll")

int StandinRuntimeLevel() { return 1; }
