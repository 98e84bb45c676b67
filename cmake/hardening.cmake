# The hardening that Android's build gives every module of a device, given here to what ships (the
# library and the tool), so that every lane tests them as the device runs them:
#   - a stack protector on each function with an array or a local whose address is taken;
#   - FORTIFY: calls into the C library whose destination size the compiler knows are checked;
#   - relocations resolved at load time and then made read-only (RELRO with immediate binding);
#   - no executable stack;
#   - position-independent code, and so a position-independent executable for the tool.
# Link rodevirevi_hardening to a target to give it all of them.
include(CheckPIESupported)
check_pie_supported(OUTPUT_VARIABLE pie_output LANGUAGES C CXX)
if(NOT CMAKE_C_LINK_PIE_SUPPORTED OR NOT CMAKE_CXX_LINK_PIE_SUPPORTED)
    message(FATAL_ERROR "the toolchain cannot link position-independent executables:\n"
        "${pie_output}")
endif()

add_library(rodevirevi_hardening INTERFACE)
set_property(TARGET rodevirevi_hardening PROPERTY INTERFACE_POSITION_INDEPENDENT_CODE ON)
target_compile_options(rodevirevi_hardening INTERFACE -fstack-protector-strong)
target_link_options(rodevirevi_hardening INTERFACE
    -Wl,-z,relro,-z,now
    -Wl,-z,noexecstack
)

# FORTIFY needs the optimiser to know object sizes; without it the C library's headers warn, which
# fails the build, and check nothing. The sanitizers check every access themselves, and intercept
# the plain functions that FORTIFY's checked ones would go around, so their builds go without it.
if(NOT RODEVIREVI_SANITIZE)
    target_compile_definitions(rodevirevi_hardening INTERFACE
        $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)
endif()
