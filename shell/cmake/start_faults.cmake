# Test-only copies of the program, each with one start-up failure forced in
# (see src/lib/app/start_fault.hpp). The real splicewright never defines SW_START_FAULT.
foreach(fault Thread Context Build)
  string(TOLOWER ${fault} name)
  add_executable(splicewright-fault-${name} src/main.cpp src/lib/app/app.cpp)
  target_compile_definitions(splicewright-fault-${name} PRIVATE SW_START_FAULT=${fault})
  target_link_libraries(splicewright-fault-${name} PRIVATE sw_lib sw_page_assets)
  add_dependencies(test_app splicewright-fault-${name})
endforeach()
