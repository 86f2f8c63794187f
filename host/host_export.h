// Import/export decoration of the host library OBSApi and its basic text types.
#pragma once

#include <windows.h>

#ifdef OBSAPI_BUILDING
#define OBSAPI __declspec(dllexport)
#else
#define OBSAPI __declspec(dllimport)
#endif

typedef const wchar_t *CTSTR;  // constant wide (UTF-16) text
typedef wchar_t *TSTR;
