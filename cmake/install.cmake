# What `cmake --install` puts under the prefix: the library, its header and its section-3 pages,
# the tool and its man page, the platform stand-ins, and the CMake and pkg-config packages through
# which programs find them. Every path is relative to the prefix, so an installed tree may be moved
# as a whole.
include(CMakePackageConfigHelpers)

set(RODEVIREVI_STAND_IN_DIR ${CMAKE_INSTALL_LIBDIR}/rodevirevi)
set(RODEVIREVI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/rodevirevi)

# The stand-ins keep a folder of their own, so that nothing looking for the platform's
# libcutils.so in the library folder finds ours; only the library looks in there, through its own
# RUNPATH.
#
# The build tree holds the installed programs and libraries as the install lays them out, so that
# one RUNPATH of $ORIGIN forms serves both and the install copies the files as built. A RUNPATH
# that the install rewrites instead is one that CMake pads with an empty element, which the loader
# reads as the working directory.
file(RELATIVE_PATH tool_to_libdir
    ${CMAKE_INSTALL_FULL_BINDIR} ${CMAKE_INSTALL_FULL_LIBDIR})
set_target_properties(rodevirevi PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_LIBDIR}
    INSTALL_RPATH "$ORIGIN/rodevirevi"
    BUILD_WITH_INSTALL_RPATH ON)
set_target_properties(cutils secure_service PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${RODEVIREVI_STAND_IN_DIR})
set_target_properties(rodevirevi_tool PROPERTIES
    RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/${CMAKE_INSTALL_BINDIR}
    INSTALL_RPATH "$ORIGIN/${tool_to_libdir}"
    BUILD_WITH_INSTALL_RPATH ON)

install(TARGETS rodevirevi EXPORT rodevirevi-targets
    LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/rodevirevi.h
    DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
# Exported too, as the library's own dependencies; the package keeps them out of a program's link.
install(TARGETS cutils secure_service EXPORT rodevirevi-targets
    LIBRARY DESTINATION ${RODEVIREVI_STAND_IN_DIR})
install(TARGETS rodevirevi_tool
    RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/tools/rodevirevi/rodevirevi.1
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
# The library's pages; each function's name is a symbolic link to the page of its group.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/man/man3
    DESTINATION ${CMAKE_INSTALL_MANDIR}
    FILES_MATCHING PATTERN "*.3")

install(EXPORT rodevirevi-targets
    NAMESPACE rodevirevi::
    DESTINATION ${RODEVIREVI_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/rodevirevi-config.cmake.in
    ${CMAKE_CURRENT_BINARY_DIR}/rodevirevi-config.cmake
    INSTALL_DESTINATION ${RODEVIREVI_CMAKE_DIR}
    PATH_VARS CMAKE_INSTALL_LIBDIR RODEVIREVI_STAND_IN_DIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/rodevirevi-config-version.cmake
    COMPATIBILITY SameMajorVersion)
install(FILES
    ${CMAKE_CURRENT_BINARY_DIR}/rodevirevi-config.cmake
    ${CMAKE_CURRENT_BINARY_DIR}/rodevirevi-config-version.cmake
    DESTINATION ${RODEVIREVI_CMAKE_DIR})

# pkg-config finds the prefix from where the .pc file lies, so the tree stays relocatable.
file(RELATIVE_PATH pc_to_prefix
    ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" pc_to_prefix "${pc_to_prefix}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/rodevirevi.pc.in
    ${CMAKE_CURRENT_BINARY_DIR}/rodevirevi.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/rodevirevi.pc
    DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
