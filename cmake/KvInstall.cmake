# The install layout: programs and tools in bin/, the shared libraries in a private
# lib/kv/ that the programs reach through their run path (nothing needs LD_LIBRARY_PATH),
# the framework's files and the demo in share/kv/, man pages, a desktop entry and an icon.
include(GNUInstallDirs)

# The libraries are the program's own, not for other packages: a private lib/kv, the same
# under every prefix (not the multiarch folder GNUInstallDirs gives for /usr).
set(KV_INSTALL_LIBDIR lib/kv CACHE STRING
    "Private folder of the shared libraries, relative to the install prefix")
set(KV_INSTALL_DATADIR ${CMAKE_INSTALL_DATADIR}/kv CACHE STRING
    "Folder of the framework metadata, the SQL scripts and the demo, relative to the prefix")

# Relative paths keep the installed tree movable: a package installs it under /usr, a
# developer under any --prefix.
file(RELATIVE_PATH kv_libdir_from_bin /${CMAKE_INSTALL_BINDIR} /${KV_INSTALL_LIBDIR})
file(RELATIVE_PATH KV_SHARED_DATA_FROM_PROGRAM /${CMAKE_INSTALL_BINDIR} /${KV_INSTALL_DATADIR})
set(CMAKE_INSTALL_RPATH "$ORIGIN/${kv_libdir_from_bin}")

# Generated headers: the version number and the install layout.
set(kv_generated_dir ${CMAKE_BINARY_DIR}/generated)
# The core's version text keeps its two-digit revision ("1.4.00"), as the event log stores it.
if(PROJECT_VERSION_PATCH LESS 10)
    set(KV_CORE_REVISION_TEXT "0${PROJECT_VERSION_PATCH}")
else()
    set(KV_CORE_REVISION_TEXT "${PROJECT_VERSION_PATCH}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/KvVersion.h.in ${kv_generated_dir}/KvVersion.h @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/KvInstallLayout.h.in
               ${kv_generated_dir}/KvInstallLayout.h @ONLY)
add_library(kv_generated INTERFACE)
add_library(kv::generated ALIAS kv_generated)
target_include_directories(kv_generated INTERFACE ${kv_generated_dir})

find_program(KV_HELP2MAN help2man)
find_program(KV_GZIP gzip)
if(NOT KV_HELP2MAN OR NOT KV_GZIP)
    message(STATUS "help2man or gzip not found: the man pages are not made")
endif()

# kv_install_library(TARGET): a shared library of the framework into the private folder;
# it finds its neighbours there through its own run path.
function(kv_install_library target)
    set_target_properties(${target} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${target} LIBRARY DESTINATION ${KV_INSTALL_LIBDIR})
endfunction()

# kv_install_program(TARGET_OR_SCRIPT "one-line description"): a program into bin/ and its
# man page, made by help2man from its --help and --version. A name that is not a target
# is a script in the build tree's bin/.
function(kv_install_program name description)
    if(TARGET ${name})
        install(TARGETS ${name} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
        set(program $<TARGET_FILE:${name}>)
        set(depends ${name})
    else()
        set(program ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
        install(PROGRAMS ${program} DESTINATION ${CMAKE_INSTALL_BINDIR})
        set(depends ${program})
    endif()
    if(NOT KV_HELP2MAN OR NOT KV_GZIP)
        return()
    endif()
    set(page ${CMAKE_BINARY_DIR}/man/${name}.1)
    # The program answers --help and --version before it opens a window or a display.
    add_custom_command(
        OUTPUT ${page}.gz
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
        COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen
                ${KV_HELP2MAN} --no-info --no-discard-stderr --name=${description}
                --output=${page} ${program}
        COMMAND ${KV_GZIP} -9nf ${page}
        DEPENDS ${depends}
        COMMENT "Man page of ${name}"
        VERBATIM)
    add_custom_target(kv_man_${name} ALL DEPENDS ${page}.gz)
    install(FILES ${page}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# The Debian package's name and maintainer (its changelog and control file name them).
set(KV_PACKAGE_NAME kv-framework CACHE STRING "Name of the Debian package")
set(KV_PACKAGE_MAINTAINER "KV framework maintainers <maintainers@kv-framework.org>"
    CACHE STRING "Maintainer of the Debian package: \"Name <address>\"")
