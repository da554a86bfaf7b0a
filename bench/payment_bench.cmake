# AR payments over the transaction socket against their protocol and storage floors.
add_executable(payment_bench ${CMAKE_CURRENT_LIST_DIR}/payment_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/ar_load.cpp)
target_link_libraries(payment_bench PRIVATE si_dispatch si_ar SQLite::SQLite3)
