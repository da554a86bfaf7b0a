# Invoice intake over the transaction socket: the whole road against the logs-only posting and against
# its own floor, group commit against one commit per posting, and the logs-only posting against its
# protocol and storage floors. sync_count.cpp counts the process's disk flushes.
add_executable(intake_bench ${CMAKE_CURRENT_LIST_DIR}/intake_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/sync_count.cpp)
target_link_libraries(intake_bench PRIVATE si_dispatch si_invoice SQLite::SQLite3)
