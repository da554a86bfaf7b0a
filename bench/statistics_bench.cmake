# Sales-statistics posting of 20-line invoices against the logs-only posting of the same invoices.
if(TARGET si_statistics)
  add_executable(statistics_bench ${CMAKE_CURRENT_LIST_DIR}/statistics_bench.cpp)
  target_link_libraries(statistics_bench PRIVATE si_statistics si_database si_dao Qt6::Core)
  target_compile_features(statistics_bench PRIVATE cxx_std_20)
endif()
