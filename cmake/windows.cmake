# Flags of every Windows binary: Unicode Win32, and no MinGW run-time DLLs (libgcc,
# libstdc++ and winpthread linked statically), so a plug-in needs only system DLLs
# and the host library.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0601)
add_compile_options(-Wall -Wextra -Wno-unused-parameter)
add_link_options(-static)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -c 65001")

# Everything runs from one folder laid out like the host's: devhost.exe and OBSApi.dll
# at the top, the plug-ins in plugins/.
set(HOST_DIR ${CMAKE_BINARY_DIR}/host-root)
set(PLUGIN_DIR ${HOST_DIR}/plugins)

# The plug-in side of the memory convention, linked into each plug-in.
add_library(plugin_memory OBJECT ${CMAKE_SOURCE_DIR}/host/plugin_memory.cpp)
target_include_directories(plugin_memory PUBLIC ${CMAKE_SOURCE_DIR})

# Header-only libraries from Debian, seen by the cross compiler through links in the
# build tree (never the whole of /usr/include).
set(THIRD_PARTY_INCLUDE ${CMAKE_BINARY_DIR}/third_party/include)
file(MAKE_DIRECTORY ${THIRD_PARTY_INCLUDE})
foreach(dir nlohmann stb)
  if(NOT EXISTS ${THIRD_PARTY_INCLUDE}/${dir})
    file(CREATE_LINK /usr/include/${dir} ${THIRD_PARTY_INCLUDE}/${dir} SYMBOLIC)
  endif()
endforeach()
add_library(third_party_headers INTERFACE)
target_include_directories(third_party_headers SYSTEM INTERFACE ${THIRD_PARTY_INCLUDE})
