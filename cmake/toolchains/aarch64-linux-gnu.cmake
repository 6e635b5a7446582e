# Cross build for 64-bit Arm Linux (Raspberry Pi 4 and 5 class boards) with Debian's
# cross toolchain (crossbuild-essential-arm64) and the arm64 libraries installed beside
# the host's through multiarch (scripts/install-deps.sh --arm64):
#   cmake -B build/arm64 -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/aarch64-linux-gnu.cmake
# The arm64 programs the build runs (JUCE's VST3 and LV2 manifest helpers, the preset
# generator) and the tests run through qemu-user; JUCE's juceaide is built for the host.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(BRACKWIND_TRIPLET aarch64-linux-gnu)

set(CMAKE_C_COMPILER ${BRACKWIND_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${BRACKWIND_TRIPLET}-g++)
set(CMAKE_STRIP ${BRACKWIND_TRIPLET}-strip CACHE FILEPATH "strip for the target")

# qemu-aarch64 runs a dynamically linked arm64 program with the multiarch loader and
# libraries (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu): no binfmt_misc.
find_program(BRACKWIND_QEMU_AARCH64 qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${BRACKWIND_QEMU_AARCH64})

# Libraries and pkg-config files of the target only; programs from the host. Debian's
# <triplet>-pkg-config reads the target's .pc files (an environment variable would not
# do: JUCE clears PKG_CONFIG_LIBDIR for its juceaide build in the middle of configuring).
set(CMAKE_LIBRARY_ARCHITECTURE ${BRACKWIND_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(PKG_CONFIG_EXECUTABLE ${BRACKWIND_TRIPLET}-pkg-config CACHE FILEPATH "pkg-config for the target")
