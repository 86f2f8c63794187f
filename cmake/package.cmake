# The release package: exactly what a user unpacks into the host's folder.
#   plugins/Vandrel.dll, plugins/Ostrim.dll    the two plug-ins
#   sdk/player_protocol.h                      for player authors
#   docs/user-guide.md                         Chinese and English
#   docs/sample-lyrics.lrc                     a lyrics file with word times and a translation
#   docs/third-party-notices.txt               the licences of the libraries linked into the binaries
#   tools/vandrel-cues.exe                     checks a lyrics file
#   tools/vandrel-send.exe                     drives the sources from another process
#   tools/vandrel-sendw.exe                    the same without a console window, for hooks
#   tools/vandrel.lua                          the mpv script that drives the sources through vandrel-send
# Only these install rules exist; development aids (the development host, the
# stand-in player, tests) are never installed. The binaries are installed stripped
# of debug information and symbols (the build tree keeps them for debugging).
set(PACKAGE_FILES sdk/player_protocol.h docs/user-guide.md docs/sample-lyrics.lrc docs/third-party-notices.txt
                  tools/vandrel.lua)
set(PACKAGE_BINARIES)  # as installed
set(PACKAGE_BUILT)     # the same binaries in the build tree
install(FILES ${CMAKE_SOURCE_DIR}/sdk/player_protocol.h DESTINATION sdk)
install(FILES ${CMAKE_SOURCE_DIR}/docs/user-guide.md ${CMAKE_SOURCE_DIR}/docs/sample-lyrics.lrc
              ${CMAKE_SOURCE_DIR}/docs/third-party-notices.txt
        DESTINATION docs)
install(FILES ${CMAKE_SOURCE_DIR}/tools/mpv/vandrel.lua DESTINATION tools)

# A shipped binary: the target's file installed as FOLDER/NAME.
macro(package_binary target folder name)
  install(PROGRAMS $<TARGET_FILE:${target}> DESTINATION ${folder} RENAME ${name})
  list(APPEND PACKAGE_FILES ${folder}/${name})
  list(APPEND PACKAGE_BINARIES ${folder}/${name})
  list(APPEND PACKAGE_BUILT $<TARGET_FILE:${target}>)
endmacro()

package_binary(Vandrel plugins Vandrel.dll)
package_binary(Ostrim plugins Ostrim.dll)
package_binary(vandrel-cues tools vandrel-cues.exe)
package_binary(vandrel-send tools vandrel-send.exe)
package_binary(vandrel-sendw tools vandrel-sendw.exe)
# Further tools are packaged here, one package_binary line each.

# Runs after every rule above: strips each installed binary in place.
install(CODE "
  foreach(file ${PACKAGE_BINARIES})
    execute_process(COMMAND [[${CMAKE_STRIP}]] --strip-all \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                    RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR \"cannot strip \${file}\")
    endif()
  endforeach()")

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Vandrel)
set(CPACK_PACKAGE_VENDOR Tobrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(PACKAGE_FILE_NAME Vandrel-Ostrim-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_FILE_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # unpacks straight into the host's folder
include(CPack)

# The archive holds exactly the user's files (made from an installed copy, without
# building anything), its binaries without debug information, exporting what the
# build tree's binaries export.
add_test(NAME package_test COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
         "-DEXPECTED=${PACKAGE_FILES}" "-DBINARIES=${PACKAGE_BINARIES}" -DPACKAGE_FILE=${PACKAGE_FILE_NAME}.zip
         "-DBUILT=${PACKAGE_BUILT}" -DOBJDUMP=${CMAKE_OBJDUMP} -P ${CMAKE_CURRENT_LIST_DIR}/package_test.cmake)

# The sample lyrics file loads, and its word times are taken out of its lines.
add_test(NAME sample_lyrics_test COMMAND vandrel-cues --check ${CMAKE_SOURCE_DIR}/docs/sample-lyrics.lrc)
set_tests_properties(sample_lyrics_test PROPERTIES PASS_REGULAR_EXPRESSION "word timing, line 3: 3 words")
