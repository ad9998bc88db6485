# Start-up run of the databases: a first start and an already-migrated start.
add_executable(bench_database ${CMAKE_CURRENT_LIST_DIR}/bench_database.cpp)
target_link_libraries(bench_database PRIVATE vormix_database benchmark::benchmark)
