# What `cmake --install` puts under the prefix: the library, its header and its section-3 pages,
# the tool and its man page, the platform stand-ins, and the CMake and pkg-config packages through
# which programs find them. Every path but the .pc file's prefix is relative to the prefix, so an
# installed tree may be moved as a whole (pkg-config is then told where it lies).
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

# The .pc file names the prefix it is installed under, absolute, as its users expect of
# `pkg-config --variable=libdir` whatever PKG_CONFIG_PATH says; the prefix is the install's own
# (`cmake --install --prefix`), written as the install runs, and DESTDIR, which only stages the
# files, is no part of it. Its Libs set no search path: a program finds the library as it finds any
# other outside the loader's own folders, through its own RUNPATH or LD_LIBRARY_PATH.
# Its template is filled in twice: now, but for the prefix, and then by each install, in a file
# of the install's own, since two installs of one tree to two prefixes may run at once.
set(pc_prefix "@pc_prefix@")
set(pc_template ${CMAKE_CURRENT_BINARY_DIR}/rodevirevi.pc.in)
configure_file(${CMAKE_CURRENT_LIST_DIR}/rodevirevi.pc.in ${pc_template} @ONLY)
install(CODE "
    get_filename_component(pc_prefix \"\${CMAKE_INSTALL_PREFIX}\" ABSOLUTE)
    string(MD5 pc_install \"\$ENV{DESTDIR}\${pc_prefix}\")
    set(pc_file \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/\${pc_install}/rodevirevi.pc\")
    configure_file(\"${pc_template}\" \"\${pc_file}\" @ONLY)
    file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_LIBDIR}/pkgconfig\"
        TYPE FILE FILES \"\${pc_file}\")
    file(REMOVE_RECURSE \"${CMAKE_CURRENT_BINARY_DIR}/pkgconfig/\${pc_install}\")
")
