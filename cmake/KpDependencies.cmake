# Every library and tool the build, the program and its tests need. A missing one stops configure and
# names the Debian package that brings it (scripts/setup-deps installs them all).

# kp_require(<found> <what> <Debian packages...>): stops configure unless <found> is true.
macro(kp_require found what)
  if(NOT ${found})
    string(REPLACE ";" " " kp_packages "${ARGN}")
    message(FATAL_ERROR "${what} not found: install the Debian package(s) ${kp_packages} "
                        "(apt-get install ${kp_packages}, or run scripts/setup-deps)")
  endif()
endmacro()

# kp_require_pkgconfig(<prefix> <module> <Debian packages...>): an imported target PkgConfig::<prefix>.
macro(kp_require_pkgconfig prefix module)
  pkg_check_modules(${prefix} IMPORTED_TARGET ${module})
  kp_require(${prefix}_FOUND "${module} (pkg-config)" ${ARGN})
endmacro()

# kp_require_program(<variable> <name> <Debian package>): the program's path in <variable>.
macro(kp_require_program variable name package)
  find_program(${variable} ${name})
  kp_require(${variable} "The program ${name}" ${package})
endmacro()

find_package(Threads)
kp_require(Threads_FOUND "POSIX threads" libc6-dev)
find_package(PkgConfig)
kp_require(PkgConfig_FOUND "pkg-config" pkg-config)

# The program.
find_package(OpenGL)
kp_require(OpenGL_FOUND "OpenGL" libgl-dev)
kp_require_pkgconfig(GLFW3 glfw3 libglfw3-dev)
kp_require_pkgconfig(GLEW glew libglew-dev)
kp_require_pkgconfig(FREETYPE freetype2 libfreetype-dev)
kp_require_pkgconfig(TINYXML tinyxml libtinyxml-dev)
kp_require_pkgconfig(LIBPNG libpng libpng-dev)
find_package(OpenCV COMPONENTS core calib3d)
kp_require(OpenCV_FOUND "OpenCV core and calib3d" libopencv-core-dev libopencv-calib3d-dev)
# The monospace font the bitmap text is rasterised from.
set(KP_BITMAP_FONT_FILE /usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf)
if(EXISTS ${KP_BITMAP_FONT_FILE})
  set(kp_font_found TRUE)
endif()
kp_require(kp_font_found "The font ${KP_BITMAP_FONT_FILE}" fonts-dejavu-core)

# The tests and benchmarks.
if(BUILD_TESTING)
  find_package(GTest)
  kp_require(GTest_FOUND "GoogleTest" libgtest-dev)
  find_package(benchmark)
  kp_require(benchmark_FOUND "Google Benchmark" libbenchmark-dev)
  find_package(X11)
  kp_require(X11_FOUND "Xlib" libx11-dev)
  kp_require_program(KP_XDOTOOL xdotool xdotool)
  kp_require_program(KP_IMPORT import imagemagick)
  kp_require_program(KP_CONVERT convert imagemagick)
  # The reply decoder's fuzzer is built by clang with libFuzzer, whatever compiler builds the rest.
  find_program(URG_FUZZ_CLANGXX NAMES clang++ clang++-16 clang++-15 clang++-14)
  kp_require(URG_FUZZ_CLANGXX "clang++" clang)
  if(NOT URG_FUZZ_WORKS)
    set(probe_dir ${CMAKE_BINARY_DIR}/CMakeFiles/fuzz-probe)
    file(WRITE ${probe_dir}/probe.cpp
         "#include <cstdint>\n#include <cstddef>\n"
         "extern \"C\" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }\n")
    execute_process(COMMAND ${URG_FUZZ_CLANGXX} -fsanitize=fuzzer,address,undefined ${probe_dir}/probe.cpp
                            -o ${probe_dir}/probe
                    RESULT_VARIABLE probe OUTPUT_QUIET ERROR_QUIET)
    if(probe EQUAL 0)
      set(URG_FUZZ_WORKS ON CACHE INTERNAL "clang++ builds libFuzzer targets")
    endif()
  endif()
  kp_require(URG_FUZZ_WORKS "libFuzzer for ${URG_FUZZ_CLANGXX}" libclang-rt-dev)
endif()
