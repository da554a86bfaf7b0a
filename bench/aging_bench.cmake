# The Turbo AR aging streamed over loopback against the connection core's batches of the same width.
add_executable(aging_bench ${CMAKE_CURRENT_LIST_DIR}/aging_bench.cpp)
target_link_libraries(aging_bench PRIVATE si_reports si_schema Qt6::Network)
target_compile_features(aging_bench PRIVATE cxx_std_20)
