# The start-up's "Verifying files..." group on a program folder made by a first start of the server,
# against the same schema statements by raw SQLite, and the server's whole restart.
if(TARGET si_schema AND TARGET si_invoice AND TARGET si-server)
  add_executable(startup_bench ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp)
  target_link_libraries(startup_bench PRIVATE si_schema si_invoice si_database si_dao SQLite::SQLite3 Qt6::Core)
  target_compile_features(startup_bench PRIVATE cxx_std_20)
  target_compile_definitions(startup_bench PRIVATE SI_SERVER_PATH="$<TARGET_FILE:si-server>")
  add_dependencies(startup_bench si-server)
endif()
