# The Turbo AR detail of all customers over loopback against the core's batches plus raw summary rewrites.
add_executable(detail_bench ${CMAKE_CURRENT_LIST_DIR}/detail_bench.cpp)
target_link_libraries(detail_bench PRIVATE si_reports si_schema Qt6::Network SQLite::SQLite3)
target_compile_features(detail_bench PRIVATE cxx_std_20)
