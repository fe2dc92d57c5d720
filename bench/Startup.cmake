# Start-up of the program on the demo application up to its main window, against a bare
# Qt program showing an empty main window; both run as processes, one after the other.
add_executable(kv_bench_startup_bare ${CMAKE_CURRENT_LIST_DIR}/StartupBareWindow.cpp)
target_link_libraries(kv_bench_startup_bare PRIVATE Qt6::Widgets)

add_executable(kv_bench_startup_driver ${CMAKE_CURRENT_LIST_DIR}/StartupDriver.cpp)
target_link_options(kv_bench_startup_driver PRIVATE "LINKER:--no-as-needed")
target_link_libraries(kv_bench_startup_driver PRIVATE kv::ApplicationShell kv::DataService)

add_executable(kv_bench_startup ${CMAKE_CURRENT_LIST_DIR}/StartupBench.cpp)
target_link_libraries(kv_bench_startup PRIVATE kv::DataService benchmark::benchmark)
target_compile_definitions(kv_bench_startup PRIVATE
    KV_BENCH_BARE="$<TARGET_FILE:kv_bench_startup_bare>"
    KV_BENCH_DRIVER="$<TARGET_FILE:kv_bench_startup_driver>"
    KV_DEMO_DIR="${CMAKE_SOURCE_DIR}/demo")
add_dependencies(kv_bench_startup kv_bench_startup_bare kv_bench_startup_driver kv_system_xml)
