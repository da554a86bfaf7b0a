# The support-file move of 4 weeks of invoice logs into the yearly history file, against ATTACH and
# INSERT ... SELECT of the same tables by raw statements.
if(TARGET si_calendar)
  add_executable(support_move_bench ${CMAKE_CURRENT_LIST_DIR}/support_move_bench.cpp)
  target_link_libraries(support_move_bench PRIVATE si_calendar si_database si_dao SQLite::SQLite3 Qt6::Core)
  target_compile_features(support_move_bench PRIVATE cxx_std_20)
endif()
