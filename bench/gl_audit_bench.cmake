# The GL audit of a week of 20,000 invoice lines against a journal of 20,000 lines, against reading the
# detail log and the journal once each through the database layer.
if(TARGET si_gl)
  add_executable(gl_audit_bench ${CMAKE_CURRENT_LIST_DIR}/gl_audit_bench.cpp)
  target_link_libraries(gl_audit_bench PRIVATE si_gl si_schema si_database si_dao si_platform Qt6::Core)
  target_compile_features(gl_audit_bench PRIVATE cxx_std_20)
endif()
