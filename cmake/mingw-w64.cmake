# Cross-compiling for 64-bit Windows with Debian's mingw-w64. The posix
# flavour of the compiler, for std::thread and std::mutex; Qt for Windows is
# built with the same one, so that both share one C++ runtime.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(ARCAVO_MINGW_TRIPLE x86_64-w64-mingw32)

set(CMAKE_C_COMPILER ${ARCAVO_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ARCAVO_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${ARCAVO_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${ARCAVO_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${ARCAVO_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# Libraries and headers only from the mingw sysroot and the prefixes given
# (Qt for Windows); programs, such as Qt's host tools, from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${ARCAVO_MINGW_TRIPLE} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
