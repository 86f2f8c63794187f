// The stand-in media libraries' exports. Each library imports the one before it, as
// the real ones do: libvlc.dll needs libvlccore.dll, which needs libgcc_s_seh-1.dll.
#pragma once

#ifdef STANDIN_RUNTIME_BUILDING
#define STANDIN_RUNTIME_API extern "C" __declspec(dllexport)
#else
#define STANDIN_RUNTIME_API extern "C" __declspec(dllimport)
#endif
#ifdef STANDIN_MEDIA_CORE_BUILDING
#define STANDIN_MEDIA_CORE_API extern "C" __declspec(dllexport)
#else
#define STANDIN_MEDIA_CORE_API extern "C" __declspec(dllimport)
#endif
#ifdef STANDIN_MEDIA_BUILDING
#define STANDIN_MEDIA_API extern "C" __declspec(dllexport)
#else
#define STANDIN_MEDIA_API extern "C" __declspec(dllimport)
#endif

// Each answers its own number plus that of the library it imports: 1, 3, 7.
STANDIN_RUNTIME_API int StandinRuntimeLevel();
STANDIN_MEDIA_CORE_API int StandinMediaCoreLevel();
STANDIN_MEDIA_API int StandinMediaLevel();
