# Cross build as the device's compiler builds: Clang for ARMv7-A, Thumb-2, VFPv3-D16 with the
# softfp calling convention (floating-point arguments in core registers), optimised for size.
# Debian's armel cross environment provides the C library, libstdc++ and the start files: its
# soft-float calls pass arguments as softfp does, so softfp code links and runs against it. Test
# programs run under user-mode QEMU with that environment as their root.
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
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-arm;-L;${target_root})

# The binutils of the same triple, whose readelf knows the ARM attributes by name, and which the
# clang driver links with.
set(CMAKE_READELF ${target_triple}-readelf CACHE FILEPATH "")
set(CMAKE_OBJDUMP ${target_triple}-objdump CACHE FILEPATH "")

set(device_flags "-march=armv7-a -mfloat-abi=softfp -mfpu=vfpv3-d16 -mthumb")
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
