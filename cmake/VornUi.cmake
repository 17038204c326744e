# vorn_ui: the interface (look-and-feel, switches, art, page framework, editor) on top of
# vorn_core, whose JUCE modules, include folders and definitions it reuses.

file(GLOB_RECURSE VORN_UI_SOURCES CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/ui/*.cpp"
  "${PROJECT_SOURCE_DIR}/ui/*.h")
list(FILTER VORN_UI_SOURCES EXCLUDE REGEX ".*/ui/app/.*")   # the application class: VORN target only

add_library(vorn_ui STATIC ${VORN_UI_SOURCES})
target_link_libraries(vorn_ui PRIVATE juce::juce_recommended_config_flags PUBLIC vorn_core)
target_compile_options(vorn_ui PRIVATE -Wall -Wextra -Wno-dangling-pointer)
# Same flags and definitions as the core library, so its precompiled headers serve here too.
target_precompile_headers(vorn_ui REUSE_FROM vorn_core)
# One unit per folder, as the core library: each source alone spends most of its time on the
# same headers.
include("${CMAKE_CURRENT_LIST_DIR}/VornUnityByFolder.cmake")
vorn_unity_by_folder(vorn_ui ${VORN_UI_SOURCES})
