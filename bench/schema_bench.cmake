# The handshake-end schema work and the first gross-sales recalculation of a yearly file of 52 weeks,
# against the same reads and writes by raw prepared statements.
if(TARGET si_schema)
  add_executable(schema_bench ${CMAKE_CURRENT_LIST_DIR}/schema_bench.cpp)
  target_link_libraries(schema_bench PRIVATE si_schema si_statistics si_database si_dao SQLite::SQLite3 Qt6::Core)
  target_compile_features(schema_bench PRIVATE cxx_std_20)
endif()
