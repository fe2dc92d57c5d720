# The list control loading a class view of 100,000 rows into its grid, beside a bare read
# of the same statement with SQLite's C API; also runs on any application's database.
find_package(SQLite3 REQUIRED)
add_executable(kv_bench_listcontrol ${CMAKE_CURRENT_LIST_DIR}/ListControlBench.cpp)
target_link_libraries(kv_bench_listcontrol PRIVATE kv::VisualControls kv::DataService
                                                   benchmark::benchmark SQLite::SQLite3)
add_dependencies(kv_bench_listcontrol kv_system_xml)
