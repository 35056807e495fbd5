# The product: a 32-bit x86 build, run by 32-bit Wine on qemu-user.
# The product starts no thread, so it is built by the win32 thread-model compilers, which link
# no POSIX threads library into it. GoogleTest needs the posix model's C++ threads, so this
# build makes no test programs (SAVER_TEST_PROGRAMS is off in its presets).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-win32)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-win32)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(SAVER_MANIFEST_ARCH X86)
