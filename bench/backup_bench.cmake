# A backup and a restore of the database files against plain synced copies of the same files.
add_executable(backup_bench ${CMAKE_CURRENT_LIST_DIR}/backup_bench.cpp)
target_link_libraries(backup_bench PRIVATE si_tools)
