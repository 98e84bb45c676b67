# Cross build as the device's compiler builds: Clang for a Cortex-A7 with NEON and VFPv4, Thumb-2,
# with the softfp calling convention (floating-point arguments in core registers), optimised for
# size. Debian's armel cross environment provides the C library, libstdc++ and the start files: its
# soft-float calls pass arguments as softfp does, so softfp code links and runs against it. Test
# programs run under user-mode QEMU, on an emulated Cortex-A7, with that environment as their root.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)

set(target_triple arm-linux-gnueabi)
set(target_root /usr/${target_triple})

# The cross environment as the compiler's system root, so that the host's headers are never
# searched; clang still finds the cross GCC's libstdc++ beside itself. Not the linker's: the
# environment's libc.so names its members by their full paths, which a system root would prefix
# once more, and the cross folders come first among the linker's paths anyway.
set(CMAKE_SYSROOT_COMPILE ${target_root})
set(CMAKE_C_COMPILER clang-14)
set(CMAKE_CXX_COMPILER clang++-14)
set(CMAKE_C_COMPILER_TARGET ${target_triple})
set(CMAKE_CXX_COMPILER_TARGET ${target_triple})
# QEMU's default processor has every instruction up to ARMv8's AArch32; a test that passes on it
# could still use one that the Cortex-A7 lacks.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-cpu;cortex-a7;-L;${target_root})

# The binutils of the same triple, whose readelf knows the ARM attributes by name, and which the
# clang driver links with.
set(CMAKE_READELF ${target_triple}-readelf CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${target_triple}-objdump CACHE FILEPATH "")

# The flags of Android's build for an armv7-a-neon device with a cortex-a7 processor, each once:
# Thumb code without a frame pointer; its -msoft-float, which the -mfloat-abi=softfp after it
# overrides; the processor and its FPU. Its -Os follows below, its stack protector, FORTIFY and
# linker hardening come from hardening.cmake, its -fno-exceptions and -fno-rtti with the library's
# own flags, and C++17 (c++1z) is the project's standard.
set(device_flags "-mthumb -fomit-frame-pointer")
string(APPEND device_flags " -msoft-float -mfloat-abi=softfp -mcpu=cortex-a7 -mfpu=neon-vfpv4")
set(CMAKE_C_FLAGS_INIT "${device_flags}")
set(CMAKE_CXX_FLAGS_INIT "${device_flags}")
# The device's Thumb code is optimised for size in every optimised build type. Set in the cache,
# since CMake appends its own -O2 to the *_INIT values, and the last -O wins.
foreach(lang C CXX)
    set(CMAKE_${lang}_FLAGS_RELEASE "-Os -DNDEBUG" CACHE STRING "")
    set(CMAKE_${lang}_FLAGS_RELWITHDEBINFO "-Os -g -DNDEBUG" CACHE STRING "")
endforeach()

# Libraries and headers come from the target's own tree only; programs (sh, python3, qemu) are the
# host's.
set(CMAKE_FIND_ROOT_PATH ${target_root})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
