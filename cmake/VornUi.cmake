# vorn_ui: the interface (look-and-feel, switches, art, page framework, editor) on top of
# vorn_core, whose JUCE modules, include folders and definitions it reuses.

file(GLOB_RECURSE VORN_UI_SOURCES CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/ui/*.cpp"
  "${PROJECT_SOURCE_DIR}/ui/*.h")
list(FILTER VORN_UI_SOURCES EXCLUDE REGEX ".*/ui/library/Library\\.(cpp|h)$")   # in the core library
list(FILTER VORN_UI_SOURCES EXCLUDE REGEX ".*/ui/app/.*")   # the application class: VORN target only

add_library(vorn_ui STATIC ${VORN_UI_SOURCES})
target_link_libraries(vorn_ui PRIVATE juce::juce_recommended_config_flags PUBLIC vorn_core)
target_compile_options(vorn_ui PRIVATE -Wall -Wextra -Wno-dangling-pointer)
# Same flags and definitions as the core library, so its precompiled headers serve here too.
target_precompile_headers(vorn_ui REUSE_FROM vorn_core)
# One unit per folder, as the core library: each source alone spends most of its time on the
# same headers. Two files of one folder must therefore not share a file-local name.
set_target_properties(vorn_ui PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
foreach(src IN LISTS VORN_UI_SOURCES)
  if(src MATCHES "\\.cpp$")
    get_filename_component(folder "${src}" DIRECTORY)
    file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${folder}")
    string(REPLACE "/" "_" folder "${folder}")
    set_source_files_properties("${src}" PROPERTIES UNITY_GROUP "${folder}")
  endif()
endforeach()
