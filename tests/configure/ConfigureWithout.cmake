# Configures SOURCE_DIR in SCRATCH_DIR with the CMake package PACKAGE hidden, and fails unless configure
# stops with a message that names every Debian package in DEBIAN.
file(REMOVE_RECURSE "${SCRATCH_DIR}")
execute_process(
  COMMAND ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${SCRATCH_DIR}" -G "${GENERATOR}"
          -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
          -DCMAKE_DISABLE_FIND_PACKAGE_${PACKAGE}=TRUE
  RESULT_VARIABLE status
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)
file(REMOVE_RECURSE "${SCRATCH_DIR}")
if(status EQUAL 0)
  message(FATAL_ERROR "configure without ${PACKAGE} succeeded:\n${output}")
endif()
separate_arguments(debian_packages UNIX_COMMAND "${DEBIAN}")
foreach(debian IN LISTS debian_packages)
  string(FIND "${output}" "${debian}" found)
  if(found EQUAL -1)
    message(FATAL_ERROR "configure without ${PACKAGE} failed without naming ${debian}:\n${output}")
  endif()
endforeach()
message(STATUS "configure without ${PACKAGE} stops and names ${DEBIAN}")
