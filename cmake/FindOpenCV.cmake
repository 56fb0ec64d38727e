# Finds OpenCV's core and calib3d by their headers and libraries: Debian's libopencv-core-dev and
# libopencv-calib3d-dev ship no CMake package file (only the full libopencv-dev does).
# Sets OpenCV_FOUND, OpenCV_INCLUDE_DIRS and OpenCV_LIBS.
find_path(OpenCV_INCLUDE_DIR opencv2/calib3d.hpp PATH_SUFFIXES opencv4)
find_library(OpenCV_CORE_LIBRARY opencv_core)
find_library(OpenCV_CALIB3D_LIBRARY opencv_calib3d)

include(FindPackageHandleStandardArgs)
find_package_handle_standard_args(OpenCV
  REQUIRED_VARS OpenCV_INCLUDE_DIR OpenCV_CORE_LIBRARY OpenCV_CALIB3D_LIBRARY)
if(OpenCV_FOUND)
  set(OpenCV_INCLUDE_DIRS ${OpenCV_INCLUDE_DIR})
  set(OpenCV_LIBS ${OpenCV_CALIB3D_LIBRARY} ${OpenCV_CORE_LIBRARY})
endif()
