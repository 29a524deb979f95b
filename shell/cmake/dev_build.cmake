# A development build of the program for tests: the page comes from the
# development server. Only the framework files that look at SWFW_DEV_BUILD are
# compiled again; the linker takes these objects before the library's copies.
file(GLOB fw_srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/framework/src/*.cpp)
set(dev_srcs)
foreach(src ${fw_srcs})
  file(READ ${src} text)
  string(FIND "${text}" "SWFW_DEV_BUILD" at)
  if(NOT at EQUAL -1)
    list(APPEND dev_srcs ${src})
  endif()
endforeach()
add_executable(splicewright-dev src/main.cpp ${dev_srcs})
target_compile_definitions(splicewright-dev PRIVATE SWFW_DEV_BUILD=1)
target_include_directories(splicewright-dev PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/framework/src)
target_link_libraries(splicewright-dev PRIVATE sw_lib sw_page_assets)
