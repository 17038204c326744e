# vorn_ui: the interface (look-and-feel, switches, art, page framework, editor) on top of
# vorn_core, whose JUCE modules, include folders and definitions it reuses.

file(GLOB_RECURSE VORN_UI_SOURCES CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/ui/*.cpp"
  "${PROJECT_SOURCE_DIR}/ui/*.h")

add_library(vorn_ui STATIC ${VORN_UI_SOURCES})
target_link_libraries(vorn_ui PUBLIC vorn_core)
set_source_files_properties(${VORN_UI_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Wno-dangling-pointer")
