# vorn_ui: the interface (look-and-feel, switches, art, page framework, editor) on top of
# vorn_core, whose JUCE modules, include folders and definitions it reuses.

file(GLOB_RECURSE VORN_UI_SOURCES CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/ui/*.cpp"
  "${PROJECT_SOURCE_DIR}/ui/*.h")
list(FILTER VORN_UI_SOURCES EXCLUDE REGEX ".*/ui/app/.*")   # the application class: VORN target only

# The About panel's credits are generated from the content that ships (the factory captures and
# IRs by their file names, the embedded files by the credits table), so they cannot drift from it.
file(GLOB VORN_SHIPPED_CONTENT CONFIGURE_DEPENDS
  "${PROJECT_SOURCE_DIR}/assets/content/captures/*" "${PROJECT_SOURCE_DIR}/assets/content/irs/*")
set(VORN_UI_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated/ui")
add_custom_command(
  OUTPUT "${VORN_UI_GENERATED_DIR}/ShippedCredits.inc"
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/gen_credits.py"
          "${PROJECT_SOURCE_DIR}/tools/data/credits.csv" "${PROJECT_SOURCE_DIR}/assets"
          "${PROJECT_SOURCE_DIR}/tools/data/assets.csv" "${VORN_UI_GENERATED_DIR}/ShippedCredits.inc"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/gen_credits.py" "${PROJECT_SOURCE_DIR}/tools/gen_params.py" "${PROJECT_SOURCE_DIR}/tools/data/credits.csv"
          "${PROJECT_SOURCE_DIR}/tools/data/assets.csv" ${VORN_SHIPPED_CONTENT}
  COMMENT "Generating the credits of the shipped content"
  VERBATIM)

add_library(vorn_ui STATIC ${VORN_UI_SOURCES} "${VORN_UI_GENERATED_DIR}/ShippedCredits.inc")
target_include_directories(vorn_ui PRIVATE "${VORN_UI_GENERATED_DIR}")
target_link_libraries(vorn_ui PRIVATE juce::juce_recommended_config_flags PUBLIC vorn_core)
target_compile_options(vorn_ui PRIVATE -Wall -Wextra -Wno-dangling-pointer)
# Same flags and definitions as the core library, so its precompiled headers serve here too.
target_precompile_headers(vorn_ui REUSE_FROM vorn_core)
# One unit per folder, as the core library: each source alone spends most of its time on the
# same headers.
include("${CMAKE_CURRENT_LIST_DIR}/VornUnityByFolder.cmake")
vorn_unity_by_folder(vorn_ui ${VORN_UI_SOURCES})
