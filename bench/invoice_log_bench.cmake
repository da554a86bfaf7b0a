# The invoice-header log streamed over loopback against the connection core's plain stream of the same width.
add_executable(invoice_log_bench ${CMAKE_CURRENT_LIST_DIR}/invoice_log_bench.cpp)
target_link_libraries(invoice_log_bench PRIVATE si_reports si_schema Qt6::Network)
target_compile_features(invoice_log_bench PRIVATE cxx_std_20)
