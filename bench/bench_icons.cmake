# Application icons: a cached lookup and a 512 x 512 conversion.
add_executable(bench_icons ${CMAKE_CURRENT_LIST_DIR}/bench_icons.cpp)
target_link_libraries(bench_icons PRIVATE vormix_utilities benchmark::benchmark)
