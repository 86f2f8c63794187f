# Installs the build tree into a folder of its own, packs that folder into the ZIP
# with the project's package settings, and compares the ZIP's file list with
# EXPECTED. Nothing is built: this runs beside tests whose programs are in use, and
# cpack on the build tree itself would first bring the whole build up to date.
set(out ${BUILD}/package-test)
file(REMOVE_RECURSE ${out})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${out}/root
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed:\n${log}")
endif()
# The project's settings, with the installed folder in place of the build tree.
file(WRITE ${out}/CPackConfig.cmake
     "include([[${BUILD}/CPackConfig.cmake]])\n"
     "set(CPACK_INSTALL_CMAKE_PROJECTS \"\")\n"
     "set(CPACK_INSTALLED_DIRECTORIES [[${out}/root;.]])\n")
execute_process(COMMAND ${CPACK} --config ${out}/CPackConfig.cmake -G ZIP -B ${out}/zip
                WORKING_DIRECTORY ${out} RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cpack failed:\n${log}")
endif()
if(log MATCHES "preinstall")
  message(FATAL_ERROR "cpack ran the build tree's preinstall step:\n${log}")
endif()
file(GLOB zips ${out}/zip/*.zip)
list(LENGTH zips count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one zip in ${out}/zip, found: ${zips}")
endif()
get_filename_component(zip_name ${zips} NAME)
if(NOT zip_name STREQUAL "${PACKAGE_FILE}")
  message(FATAL_ERROR "the package is ${zip_name}, expected ${PACKAGE_FILE}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E tar tf ${zips} RESULT_VARIABLE status OUTPUT_VARIABLE listing)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot list ${zips}")
endif()
string(REPLACE "\n" ";" entries "${listing}")
set(files)
foreach(entry IN LISTS entries)
  if(entry AND NOT entry MATCHES "/$")
    list(APPEND files ${entry})
  endif()
endforeach()
list(SORT files)
set(expected ${EXPECTED})
list(SORT expected)
if(NOT files STREQUAL expected)
  message(FATAL_ERROR "the package holds\n  ${files}\nbut should hold exactly\n  ${expected}")
endif()
file(REMOVE_RECURSE ${out})
message(STATUS "package holds exactly: ${files}")
