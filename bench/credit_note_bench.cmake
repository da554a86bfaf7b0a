# Credit notes over the invoice socket against their protocol and storage floors.
add_executable(credit_note_bench ${CMAKE_CURRENT_LIST_DIR}/credit_note_bench.cpp ${CMAKE_CURRENT_LIST_DIR}/ar_load.cpp)
target_link_libraries(credit_note_bench PRIVATE si_dispatch si_ar SQLite::SQLite3)
