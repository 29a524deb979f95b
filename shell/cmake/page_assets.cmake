# Embeds the built page (web/dist) into the executable as a Brotli table.
set(SW_PAGE_DIST "${CMAKE_CURRENT_SOURCE_DIR}/../web/dist" CACHE PATH "The built page to embed")
get_filename_component(SW_PAGE_DIST "${SW_PAGE_DIST}" ABSOLUTE)
if(NOT EXISTS "${SW_PAGE_DIST}/index.html")
  message(FATAL_ERROR "The page is not built: ${SW_PAGE_DIST}/index.html is missing (run `npx vite build` first).")
endif()

add_executable(embed_page_assets tools/embed_page_assets.cpp)
target_link_libraries(embed_page_assets PRIVATE PkgConfig::BROTLI)

# The glob re-runs at every build, so new or removed files re-configure.
file(GLOB_RECURSE sw_page_files CONFIGURE_DEPENDS "${SW_PAGE_DIST}/*")
set(sw_page_table "${CMAKE_CURRENT_BINARY_DIR}/generated/page_assets_table.cpp")
add_custom_command(
  OUTPUT "${sw_page_table}"
  COMMAND embed_page_assets "${SW_PAGE_DIST}" "${sw_page_table}"
  DEPENDS embed_page_assets ${sw_page_files}
  COMMENT "Embedding the page from ${SW_PAGE_DIST}"
  VERBATIM)

add_library(sw_page_assets STATIC "${sw_page_table}")
target_include_directories(sw_page_assets PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/lib/app)
target_link_libraries(sw_page_assets PUBLIC swfw)
# Lets the embed tests compare the table with the folder it came from.
target_compile_definitions(sw_page_assets INTERFACE SW_PAGE_DIST="${SW_PAGE_DIST}")

# The start-up benchmark's bare shell (bench/startup.run.ts): the same program
# with an empty page embedded in place of the editor. Built only on request.
set(sw_bare_page "${CMAKE_CURRENT_SOURCE_DIR}/../bench/bare-page")
set(sw_bare_table "${CMAKE_CURRENT_BINARY_DIR}/generated/bare_page_table.cpp")
add_custom_command(
  OUTPUT "${sw_bare_table}"
  COMMAND embed_page_assets "${sw_bare_page}" "${sw_bare_table}"
  DEPENDS embed_page_assets "${sw_bare_page}/index.html"
  COMMENT "Embedding the empty page of the bare shell"
  VERBATIM)
add_library(sw_bare_page STATIC EXCLUDE_FROM_ALL "${sw_bare_table}")
target_include_directories(sw_bare_page PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src/lib/app)
target_link_libraries(sw_bare_page PUBLIC swfw)
if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/src/main.cpp)
  add_executable(splicewright-bare EXCLUDE_FROM_ALL src/main.cpp)
  target_link_libraries(splicewright-bare PRIVATE sw_lib sw_bare_page)
endif()
