# kv_add_library(NAME ALIAS SOURCES...): a shared library with a namespaced alias and a
# generated export header <name_lower>_export.h, installed into the private library folder.
function(kv_add_library name alias)
    add_library(${name} SHARED ${ARGN})
    add_library(${alias} ALIAS ${name})
    # Calls inside a library bind at link time: fewer symbol look-ups when the program starts.
    target_link_options(${name} PRIVATE "LINKER:-Bsymbolic-functions")
    string(TOLOWER ${name} lower)
    generate_export_header(${name} BASE_NAME ${name}
                           EXPORT_FILE_NAME ${CMAKE_CURRENT_BINARY_DIR}/${lower}_export.h)
    target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}
                                              ${CMAKE_CURRENT_BINARY_DIR})
    kv_install_library(${name})
endfunction()

# kv_add_test(NAME SOURCES... LIBS ...): one GoogleTest executable registered with CTest;
# widget tests run on the offscreen platform.
function(kv_add_test name)
    cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} kv::Testing GTest::gtest GTest::gmock)
    gtest_discover_tests(${name}
        PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
        DISCOVERY_TIMEOUT 60
        DISCOVERY_MODE PRE_TEST)
endfunction()
