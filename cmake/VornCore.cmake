# vorn_juce: JUCE's modules, compiled once per build tree and linked by the core library, the
# application, the tests and the benchmarks. vorn_core: every engine, DSP, capture, store and
# platform source of ours, on top of it.

set(VORN_JUCE_DEFINITIONS
  JUCE_USE_CURL=1
  JUCE_USE_MP3AUDIOFORMAT=1
  JUCE_WEB_BROWSER=0
  JUCE_JACK=1
  JUCE_ALSA=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
)

set(VORN_JUCE_MODULES
  juce::juce_core juce::juce_events juce::juce_data_structures
  juce::juce_graphics juce::juce_gui_basics juce::juce_gui_extra
  juce::juce_audio_basics juce::juce_audio_devices juce::juce_audio_formats
  juce::juce_audio_processors juce::juce_audio_utils juce::juce_dsp)

add_library(vorn_juce STATIC)
_juce_initialise_target(vorn_juce VERSION ${PROJECT_VERSION})
target_compile_definitions(vorn_juce PUBLIC ${VORN_JUCE_DEFINITIONS})
# The application's JACK client keeps the product's name (the modules are not compiled inside
# the plug-in wrapper, which would otherwise give it).
target_compile_definitions(vorn_juce PRIVATE JUCE_JACK_CLIENT_NAME="VORN")
target_link_libraries(vorn_juce
  PRIVATE
    ${VORN_JUCE_MODULES}
    juce::juce_recommended_config_flags
  PUBLIC
    curl asound freetype fontconfig dl pthread rt
    FLAC vorbisenc vorbisfile vorbis ogg)
# JUCE's FFT, under the cabinet's and the reverb's convolutions, runs on FFTW when FFTW is linked
# in, about three times faster than JUCE's own fallback transform. Linked statically: the shared
# switch would look for the unversioned library at run time, which only the development package
# installs, and silently fall back without it. The switch is set on the DSP module's unit alone.
# VORN_USE_FFTW=OFF builds JUCE's fallback transform instead, to hold the two against each other.
option(VORN_USE_FFTW "JUCE's FFT on FFTW (statically linked)" ON)
if(VORN_USE_FFTW)
  find_library(VORN_FFTW3F_STATIC NAMES libfftw3f.a REQUIRED)
  # JUCE's in-place real transforms would make FFTW allocate a buffer on every execution, on the
  # audio thread; its FFTW entry points are renamed to ours, which plan out of place on scratch
  # arrays made with the plan (platform/FftwPlans.h).
  set(VORN_FFTW_RENAMES)
  foreach(fn plan_dft_1d plan_dft_r2c_1d plan_dft_c2r_1d destroy_plan execute_dft execute_dft_r2c execute_dft_c2r)
    list(APPEND VORN_FFTW_RENAMES "fftwf_${fn}=vorn_fftwf_${fn}")
  endforeach()
  set_source_files_properties("${JUCE_MODULES_DIR}/juce_dsp/juce_dsp.cpp" PROPERTIES
    COMPILE_DEFINITIONS "JUCE_DSP_USE_STATIC_FFTW=1;${VORN_FFTW_RENAMES}")
  target_sources(vorn_juce PRIVATE "${PROJECT_SOURCE_DIR}/platform/FftwPlans.cpp")
  target_link_libraries(vorn_juce PUBLIC "${VORN_FFTW3F_STATIC}")
endif()
# JUCE's convolution loader threads poll their queues every 10 ms forever; their sleep is taken
# over at link time so that they wait until work is posted (dsp/core/ConvolutionLoaders.h). The
# wrapper sits in this library, so every executable linked with the option also links it.
target_sources(vorn_juce PRIVATE "${PROJECT_SOURCE_DIR}/dsp/core/ConvolutionLoaders.cpp")
target_link_options(vorn_juce INTERFACE "LINKER:--wrap=_ZN4juce6Thread5sleepEi")
# Re-export what JUCE's module targets give vorn_juce (their include folders and the
# JUCE_MODULE_AVAILABLE_ definitions), so that code linking it sees the same headers and
# configuration without compiling the modules again.
target_include_directories(vorn_juce INTERFACE $<TARGET_PROPERTY:vorn_juce,INCLUDE_DIRECTORIES>)
target_compile_definitions(vorn_juce INTERFACE $<TARGET_PROPERTY:vorn_juce,COMPILE_DEFINITIONS>)

# The headers every translation unit of ours parses, precompiled once per target: JUCE's module
# headers cost seconds a file, far more than most of our sources themselves.
set(VORN_PCH_HEADERS
  <juce_core/juce_core.h> <juce_events/juce_events.h> <juce_data_structures/juce_data_structures.h>
  <juce_graphics/juce_graphics.h> <juce_gui_basics/juce_gui_basics.h>
  <juce_audio_basics/juce_audio_basics.h> <juce_audio_formats/juce_audio_formats.h>
  <juce_audio_processors/juce_audio_processors.h> <juce_dsp/juce_dsp.h>
  <algorithm> <array> <atomic> <cmath> <functional> <memory> <mutex> <string> <thread> <vector>)

# vorn_reuse_core_pch(<target>): the target's sources take the core library's precompiled headers
# (the same JUCE headers and flags) instead of parsing them again. They are built for a library,
# position-independent (-fPIC); GCC refuses them for sources compiled -fPIE, as an executable's
# are, so an executable's sources are compiled -fPIC too (the same code in a PIE executable).
function(vorn_reuse_core_pch target)
  target_precompile_headers(${target} REUSE_FROM vorn_core)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    target_compile_options(${target} PRIVATE -fPIC)
  endif()
endfunction()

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
# The FFTW plans sit under JUCE's DSP unit, in the JUCE library itself.
list(FILTER VORN_CORE_SOURCES EXCLUDE REGEX ".*/platform/FftwPlans\\.(cpp|h)$")
# So does the loaders' sleep, which every link of that library needs.
list(FILTER VORN_CORE_SOURCES EXCLUDE REGEX ".*/dsp/core/ConvolutionLoaders\\.(cpp|h)$")

# The parameter table is generated from the project's own CSV.
set(VORN_GENERATED_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated")
add_custom_command(
  OUTPUT "${VORN_GENERATED_DIR}/ParamTable.inc"
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/gen_params.py"
          "${PROJECT_SOURCE_DIR}/tools/data/params.csv" "${VORN_GENERATED_DIR}/ParamTable.inc"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/gen_params.py" "${PROJECT_SOURCE_DIR}/tools/data/params.csv"
  COMMENT "Generating the parameter table"
  VERBATIM)

# The factory rigs, the base rig and the exact default rig are generated from the project's own
# JSON, checked against the parameter layout: a bad id or value fails the build.
add_custom_command(
  OUTPUT "${VORN_GENERATED_DIR}/FactoryRigTable.inc" "${VORN_GENERATED_DIR}/DefaultRigTable.inc"
  COMMAND "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/tools/gen_factory_rigs.py"
          "${PROJECT_SOURCE_DIR}/tools/data/factory_rigs.json" "${PROJECT_SOURCE_DIR}/tools/data/params.csv"
          "${VORN_GENERATED_DIR}/FactoryRigTable.inc" "${VORN_GENERATED_DIR}/DefaultRigTable.inc"
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/gen_factory_rigs.py" "${PROJECT_SOURCE_DIR}/tools/gen_params.py"
          "${PROJECT_SOURCE_DIR}/tools/data/factory_rigs.json" "${PROJECT_SOURCE_DIR}/tools/data/params.csv"
          "${PROJECT_SOURCE_DIR}/engine/factory/RigUnits.cpp"
  COMMENT "Generating the factory rig tables"
  VERBATIM)

add_library(vorn_core STATIC ${VORN_CORE_SOURCES} "${VORN_GENERATED_DIR}/ParamTable.inc"
  "${VORN_GENERATED_DIR}/FactoryRigTable.inc" "${VORN_GENERATED_DIR}/DefaultRigTable.inc")
# Compiled a folder to a unit. The sanitizer builds of the parameter storm put instrumented copies
# of the whole engine in place of the library's: then every source stays a unit of its own.
include("${CMAKE_CURRENT_LIST_DIR}/VornUnityByFolder.cmake")
if(NOT VORN_STORM_SANITIZERS)
  vorn_unity_by_folder(vorn_core ${VORN_CORE_SOURCES})
endif()
target_link_libraries(vorn_core
  PRIVATE
    juce::juce_recommended_config_flags
  PUBLIC
    vorn_juce Eigen3::Eigen nlohmann_json::nlohmann_json)
target_include_directories(vorn_core PUBLIC "${PROJECT_SOURCE_DIR}" PRIVATE "${VORN_GENERATED_DIR}")
target_precompile_headers(vorn_core PRIVATE ${VORN_PCH_HEADERS})
# GCC 12 reports a false dangling pointer in JUCE's ListenerList on every file that uses it.
target_compile_options(vorn_core PRIVATE -Wall -Wextra -Wno-dangling-pointer)
