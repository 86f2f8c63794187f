// The plug-in library's own module instance, kept at process attach: the status
// window class and the settings dialog belong to it.
#pragma once

#include <windows.h>

extern HINSTANCE moduleInstance;
