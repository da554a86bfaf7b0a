# The Turbo AR summary streamed over loopback against the connection core's batches of the same width.
add_executable(reports_bench ${CMAKE_CURRENT_LIST_DIR}/reports_bench.cpp)
target_link_libraries(reports_bench PRIVATE si_reports si_schema Qt6::Network)
target_compile_features(reports_bench PRIVATE cxx_std_20)
