# The period recalculation's blocked time against the same reads and writes by raw statements.
add_executable(integrity_bench ${CMAKE_CURRENT_LIST_DIR}/integrity_bench.cpp)
target_link_libraries(integrity_bench PRIVATE si_integrity si_dispatch SQLite::SQLite3)
