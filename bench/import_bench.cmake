# The AR data import of N rows against fake siblings, against its protocol and storage floors.
add_executable(import_bench ${CMAKE_CURRENT_LIST_DIR}/import_bench.cpp)
target_link_libraries(import_bench PRIVATE si_tools si_schema SQLite::SQLite3)
