# The command registry and the bridge: parsing, permission test, dispatch
# and decoding in-process; and the round trip of a call from a real page
# through the WebKit transport (needs X: scripts/run-bench provides it).
if(TARGET platform_bridge AND TARGET platform_runtime)
  get_filename_component(BENCH_REGISTRY_ROOT ${CMAKE_CURRENT_LIST_DIR}/.. ABSOLUTE)
  pkg_check_modules(BENCH_REGISTRY_ICU REQUIRED IMPORTED_TARGET icu-uc)
  add_executable(bench_registry ${CMAKE_CURRENT_LIST_DIR}/bench_registry.cpp
    ${BENCH_REGISTRY_ROOT}/src/lib/dispatch_command.cpp
    ${BENCH_REGISTRY_ROOT}/src/lib/permissions.cpp
    ${BENCH_REGISTRY_ROOT}/src/commands/log_frontend.cpp)
  target_link_libraries(bench_registry PRIVATE platform_bridge platform_runtime PkgConfig::BENCH_REGISTRY_ICU
                        benchmark::benchmark)
endif()
