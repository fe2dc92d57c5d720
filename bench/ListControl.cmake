# The list control loading class views of 100,000 rows (plain and joined) and of a million
# rows into its grid, beside a bare read of the same statement with SQLite's C API and the
# kv_sqlite extension; also runs on any application's database.
find_package(SQLite3 REQUIRED)
add_executable(kv_bench_listcontrol ${CMAKE_CURRENT_LIST_DIR}/ListControlBench.cpp)
target_link_libraries(kv_bench_listcontrol PRIVATE kv::VisualControls kv::DataService
                                                   benchmark::benchmark SQLite::SQLite3)
# The raw reads load the kv_sqlite extension built beside the program.
add_dependencies(kv_bench_listcontrol kv_system_xml kv_sqlite)
