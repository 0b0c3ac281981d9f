# Shared part of the MinGW-w64 cross toolchains. The including file sets
# OMBRELUX_MINGW_TRIPLET (the compiler prefix) and CMAKE_SYSTEM_PROCESSOR.
set(CMAKE_SYSTEM_NAME Windows)

# The "win32" thread model needs no winpthread DLL; the plain name is whatever
# the system's alternatives point at, so prefer the explicit one.
find_program(CMAKE_CXX_COMPILER NAMES ${OMBRELUX_MINGW_TRIPLET}-g++-win32 ${OMBRELUX_MINGW_TRIPLET}-g++ REQUIRED)

set(CMAKE_FIND_ROOT_PATH /usr/${OMBRELUX_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
