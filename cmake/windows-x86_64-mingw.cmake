# Cross-compiling for 64-bit Windows (10 and 11) with Debian's MinGW-w64, the
# posix-threads variant (libtorrent needs std::thread and friends). Used for
# the program and for the libraries it is built against (scripts/build-windows.sh).
#
#   -DQUILLFEN_WINDOWS_PREFIXES="dir;dir..."  install folders of the Windows
#                                             libraries (Qt, OpenSSL, libtorrent)
#
# Every program is linked statically: the C and C++ run-times and winpthread
# go into the executable, which then needs only Windows' own DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_VERSION 10.0)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries, headers and CMake packages come from the MinGW tree and the
# given prefixes alone, never from the build machine's /usr; programs (code
# generators) from the build machine.
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QUILLFEN_WINDOWS_PREFIXES)
set(CMAKE_FIND_ROOT_PATH /usr/${_mingw} ${QUILLFEN_WINDOWS_PREFIXES})
list(PREPEND CMAKE_PREFIX_PATH ${QUILLFEN_WINDOWS_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
