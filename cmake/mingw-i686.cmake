# Cross-builds 32-bit Windows programs with Debian's mingw-w64, linked fully static so that they
# need only the system's own DLLs.
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake -DRIGDOCK_WIN32_PREFIX=<prefix> ...
# where <prefix> is the folder tools/win32-deps.sh prints (static Qt and yaml-cpp).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)

# The posix thread model: the win32 model has no std::thread or std::mutex.
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)

# try_compile projects read this file again; they need the prefix too.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES RIGDOCK_WIN32_PREFIX)
if(NOT RIGDOCK_WIN32_PREFIX AND DEFINED ENV{RIGDOCK_WIN32_PREFIX})
  set(RIGDOCK_WIN32_PREFIX $ENV{RIGDOCK_WIN32_PREFIX})
endif()

# Libraries and headers come only from mingw and the prefix, never from the Linux system; Qt's
# moc, uic and rcc in the prefix are Linux programs and are found by path.
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32 ${RIGDOCK_WIN32_PREFIX})
set(CMAKE_PREFIX_PATH ${RIGDOCK_WIN32_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
