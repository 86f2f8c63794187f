# The release package: exactly what a user unpacks into the host's folder.
#   plugins/Vandrel.dll, plugins/Ostrim.dll    the two plug-ins
#   sdk/player_protocol.h                      for player authors
#   docs/user-guide.md                         Chinese and English
#   tools/vandrel-cues.exe                     when the tool is part of this build
#   tools/vandrel-send.exe                     drives the sources from another process
#   tools/vandrel-sendw.exe                    the same without a console window, for hooks
# Only these install rules exist; development aids (the development host, the
# stand-in player, tests) are never installed.
set(PACKAGE_FILES plugins/Vandrel.dll plugins/Ostrim.dll sdk/player_protocol.h docs/user-guide.md)
install(FILES $<TARGET_FILE:Vandrel> $<TARGET_FILE:Ostrim> DESTINATION plugins)
install(FILES ${CMAKE_SOURCE_DIR}/sdk/player_protocol.h DESTINATION sdk)
install(FILES ${CMAKE_SOURCE_DIR}/docs/user-guide.md DESTINATION docs)
install(PROGRAMS $<TARGET_FILE:vandrel-send> $<TARGET_FILE:vandrel-sendw> DESTINATION tools)
list(APPEND PACKAGE_FILES tools/vandrel-send.exe tools/vandrel-sendw.exe)
foreach(tool vandrel-cues vandrel_cues)
  if(TARGET ${tool})
    install(PROGRAMS $<TARGET_FILE:${tool}> DESTINATION tools RENAME vandrel-cues.exe)
    list(APPEND PACKAGE_FILES tools/vandrel-cues.exe)
    break()
  endif()
endforeach()

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME Vandrel)
set(CPACK_PACKAGE_VENDOR Tobrel)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(PACKAGE_FILE_NAME Vandrel-Ostrim-${PROJECT_VERSION}-win64)
set(CPACK_PACKAGE_FILE_NAME ${PACKAGE_FILE_NAME})
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)  # unpacks straight into the host's folder
include(CPack)

# The archive holds exactly the user's files (made from an installed copy, without
# building anything).
add_test(NAME package_test COMMAND ${CMAKE_COMMAND} -DCPACK=${CMAKE_CPACK_COMMAND} -DBUILD=${CMAKE_BINARY_DIR}
         "-DEXPECTED=${PACKAGE_FILES}" -DPACKAGE_FILE=${PACKAGE_FILE_NAME}.zip
         -P ${CMAKE_CURRENT_LIST_DIR}/package_test.cmake)
