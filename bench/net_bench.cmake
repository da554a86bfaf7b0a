# Load client for the connection core: 10,000 acknowledged stream records against a plain echo.
add_executable(net_bench ${CMAKE_CURRENT_LIST_DIR}/net_bench.cpp)
target_link_libraries(net_bench PRIVATE si_net Qt6::Network)
target_compile_features(net_bench PRIVATE cxx_std_20)
