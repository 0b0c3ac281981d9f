# Cross build of the 32-bit Windows plug-in with Debian's MinGW-w64 compilers:
#   cmake -S . -B build-win32 --toolchain cmake/toolchain-mingw-i686.cmake
set(OMBRELUX_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_SYSTEM_PROCESSOR i686)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
