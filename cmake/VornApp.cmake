# The standalone application: JUCE's standalone holder around vorn::VornProcessor.

juce_add_plugin(VORN
  PRODUCT_NAME "VORN"
  COMPANY_NAME "VORN"
  BUNDLE_ID "com.vorn.app"
  PLUGIN_MANUFACTURER_CODE Vorn
  PLUGIN_CODE Vrn1
  FORMATS Standalone
  IS_SYNTH FALSE
  NEEDS_MIDI_INPUT TRUE
  NEEDS_MIDI_OUTPUT FALSE
  COPY_PLUGIN_AFTER_BUILD FALSE)

target_sources(VORN PRIVATE
  "${PROJECT_SOURCE_DIR}/engine/PluginEntry.cpp"
  "${PROJECT_SOURCE_DIR}/ui/app/VornStandaloneApp.cpp"
  "${PROJECT_SOURCE_DIR}/ui/app/VornStandaloneApp.h")
# Our own application class on JUCE's standalone window (single instance, files opened with the
# application) in place of the wrapper's: the wrapper then only declares juce_CreateApplication.
target_compile_definitions(VORN PUBLIC JUCE_USE_CUSTOM_PLUGIN_STANDALONE_APP=1)
# JUCE's modules come compiled from vorn_juce (through vorn_core), with their headers and
# definitions: this target and its standalone wrapper compile only the entry point and JUCE's
# plug-in client code.
target_link_libraries(VORN
  PRIVATE
    vorn_ui
    vorn_core
  PUBLIC
    juce::juce_recommended_config_flags)
# The libraries above are private to this target, so the options their users link with stop
# here; the standalone executable links with vorn_juce's (the convolution loaders' sleep).
target_link_options(VORN INTERFACE $<TARGET_PROPERTY:vorn_juce,INTERFACE_LINK_OPTIONS>)

# Warnings on our own sources; the JUCE wrapper code compiled into this target is not ours.
set_source_files_properties("${PROJECT_SOURCE_DIR}/engine/PluginEntry.cpp" "${PROJECT_SOURCE_DIR}/ui/app/VornStandaloneApp.cpp"
  PROPERTIES COMPILE_OPTIONS "-Wall;-Wextra;-Wno-dangling-pointer")
