# vorn_core: every engine, DSP, capture, store and platform source of ours plus the
# JUCE modules, compiled once and linked by the application, the tests and the benchmarks.

set(VORN_JUCE_DEFINITIONS
  JUCE_USE_CURL=1
  JUCE_WEB_BROWSER=0
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
)

set(VORN_CORE_DIRS engine dsp capture store platform nam)
set(VORN_CORE_SOURCES)
foreach(dir IN LISTS VORN_CORE_DIRS)
  file(GLOB_RECURSE dir_sources CONFIGURE_DEPENDS
    "${PROJECT_SOURCE_DIR}/${dir}/*.cpp"
    "${PROJECT_SOURCE_DIR}/${dir}/*.h")
  list(APPEND VORN_CORE_SOURCES ${dir_sources})
endforeach()
# The plug-in entry point belongs to the application target only.
list(FILTER VORN_CORE_SOURCES EXCLUDE REGEX ".*/engine/PluginEntry\\.cpp$")

# The parameter table is generated from the project's own CSV.
set(VORN_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
add_custom_command(
  OUTPUT "${VORN_GENERATED_DIR}/ParamTable.inc"
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/gen_params.py"
          "${PROJECT_SOURCE_DIR}/tools/data/params.csv" "${VORN_GENERATED_DIR}/ParamTable.inc"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/gen_params.py" "${PROJECT_SOURCE_DIR}/tools/data/params.csv"
  COMMENT "Generating the parameter table"
  VERBATIM)

add_library(vorn_core STATIC ${VORN_CORE_SOURCES} "${VORN_GENERATED_DIR}/ParamTable.inc")
_juce_initialise_target(vorn_core VERSION ${PROJECT_VERSION})

target_compile_definitions(vorn_core PUBLIC ${VORN_JUCE_DEFINITIONS})

target_link_libraries(vorn_core
  PRIVATE
    juce::juce_core juce::juce_events juce::juce_data_structures
    juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
    juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
    juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp
    juce::juce_recommended_config_flags
  PUBLIC
    Eigen3::Eigen nlohmann_json::nlohmann_json
    curl asound freetype fontconfig dl pthread rt
    FLAC vorbisenc vorbisfile vorbis ogg)

# Re-export what JUCE's module targets give vorn_core, so that code linking vorn_core
# sees the same headers and configuration without compiling the modules again.
target_include_directories(vorn_core
  PUBLIC
    "${PROJECT_SOURCE_DIR}"
  INTERFACE
    $<TARGET_PROPERTY:vorn_core,INCLUDE_DIRECTORIES>)
target_include_directories(vorn_core PRIVATE "${VORN_GENERATED_DIR}")
target_compile_definitions(vorn_core INTERFACE $<TARGET_PROPERTY:vorn_core,COMPILE_DEFINITIONS>)

# Warnings on our own sources, not on the JUCE module sources compiled into the library.
# GCC 12 reports a false dangling pointer in JUCE's ListenerList on every file that uses it.
set_source_files_properties(${VORN_CORE_SOURCES} PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Wno-dangling-pointer")
