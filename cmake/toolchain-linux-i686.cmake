# 32-bit x86 Linux build with the system compiler and Debian's multilib packages
# (g++-multilib):
#   cmake -S . -B build-linux32 --toolchain cmake/toolchain-linux-i686.cmake
# Machines whose kernel does not run 32-bit programs run the result under
# qemu-i386-static (qemu-user-static).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)

find_program(CMAKE_CXX_COMPILER NAMES g++ REQUIRED)
set(CMAKE_CXX_FLAGS_INIT -m32)
# As in the 32-bit DLL, the C++ and GCC runtimes are linked in: the binaries then
# need only the i386 C library (libc6:i386), also under qemu's `-L /`.
set(OMBRELUX_I686_LINK_FLAGS "-m32 -static-libstdc++ -static-libgcc")
set(CMAKE_EXE_LINKER_FLAGS_INIT ${OMBRELUX_I686_LINK_FLAGS})
set(CMAKE_SHARED_LINKER_FLAGS_INIT ${OMBRELUX_I686_LINK_FLAGS})
set(CMAKE_MODULE_LINKER_FLAGS_INIT ${OMBRELUX_I686_LINK_FLAGS})
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
