# Cross-compiles for 64-bit Windows with Debian's mingw-w64 toolchain (packages
# g++-mingw-w64-x86-64-posix and wine64). Use with
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/mingw-w64.cmake
# The tests run under wine, which ctest starts by itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(MINGW_TRIPLET x86_64-w64-mingw32)
# The posix flavour: its C++ runtime is built on winpthread, which links statically.
set(CMAKE_C_COMPILER ${MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${MINGW_TRIPLET}-windres)

# libpng and libjpeg-turbo, cross-built by scripts/build-windows-libs.
set(CMAKE_FIND_ROOT_PATH /usr/${MINGW_TRIPLET} ${CMAKE_CURRENT_LIST_DIR}/../build-windows-libs/prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# zlib's import library would need zlib1.dll beside the program.
set(ZLIB_USE_STATIC_LIBS ON)

# libgcc, libstdc++ and winpthread go into the executables, which then need no
# DLL that Windows does not ship.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)

# Debian puts wine's 64-bit loader outside the PATH.
find_program(WINE64 NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(WINE64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${WINE64})
endif()
