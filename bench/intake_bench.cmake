# Invoice intake over the transaction socket: the whole road against the logs-only posting, and the
# logs-only posting against its protocol and storage floors.
add_executable(intake_bench ${CMAKE_CURRENT_LIST_DIR}/intake_bench.cpp)
target_link_libraries(intake_bench PRIVATE si_dispatch si_invoice SQLite::SQLite3)
