# Start-up run of the databases: a first start and an already-migrated start.
if(TARGET vormix_database)
  add_executable(bench_database ${CMAKE_CURRENT_LIST_DIR}/bench_database.cpp)
  target_link_libraries(bench_database PRIVATE vormix_database benchmark::benchmark)
endif()
