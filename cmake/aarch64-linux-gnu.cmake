# Cross-compiles for 64-bit ARM Linux with Debian's cross-compiler (packages
# g++-aarch64-linux-gnu and qemu-user). Use with
#   cmake -S . -B build-arm -G Ninja --toolchain cmake/aarch64-linux-gnu.cmake
# The tests run under qemu-aarch64, which ctest starts by itself.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(ARM_TRIPLET aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${ARM_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${ARM_TRIPLET}-g++)

# zlib, libpng, libjpeg-turbo and Highway, cross-built by scripts/build-arm-libs.
set(CMAKE_FIND_ROOT_PATH /usr/${ARM_TRIPLET} ${CMAKE_CURRENT_LIST_DIR}/../build-arm-libs/prefix)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(ZLIB_USE_STATIC_LIBS ON)

# The C and C++ runtimes come from the cross-compiler's own folder.
find_program(QEMU_AARCH64 NAMES qemu-aarch64)
if(QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QEMU_AARCH64} -L /usr/${ARM_TRIPLET})
endif()
