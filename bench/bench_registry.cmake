# The host commands and the bridge: parsing, permission test, the commands' handlers
# and decoding in-process; and the round trip of a call from a real page
# through the WebKit transport (needs X: scripts/run-bench provides it).
add_executable(bench_registry ${CMAKE_CURRENT_LIST_DIR}/bench_registry.cpp)
target_link_libraries(bench_registry PRIVATE vormix_host benchmark::benchmark)
