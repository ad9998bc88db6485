# Data-moving services: the allow-list test of one URL, a select of 100 rows
# through the SQL bridge, line splitting of a child's output and the
# signature check of a 16 MiB update package.
if(TARGET platform_sql_bridge AND TARGET platform_http_bridge AND TARGET platform_shell_bridge AND
   TARGET platform_updater)
  add_executable(bench_services ${CMAKE_CURRENT_LIST_DIR}/bench_services.cpp)
  target_link_libraries(bench_services PRIVATE platform_sql_bridge platform_http_bridge
                        platform_shell_bridge platform_updater benchmark::benchmark)
endif()
