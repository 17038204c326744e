# The factory rig probe (tools/rig_probe): plays the played DI, a sparse DI and harder strums
# through factory rigs and reports loudness, peak, band levels, stereo correlation and the soft
# clip. Its probe class is a small library of its own, which the unit tests link as well.
add_library(vorn_probe STATIC "${PROJECT_SOURCE_DIR}/tools/rig_probe/FactoryRigProbe.cpp")
target_include_directories(vorn_probe PUBLIC "${PROJECT_SOURCE_DIR}/tools/rig_probe")
target_link_libraries(vorn_probe PUBLIC vorn_core)
# The core library's precompiled JUCE headers serve here too (the same flags).
vorn_reuse_core_pch(vorn_probe)

add_executable(vorn_rig_probe "${PROJECT_SOURCE_DIR}/tools/rig_probe/RigProbeMain.cpp")
target_link_libraries(vorn_rig_probe PRIVATE vorn_probe)
vorn_reuse_core_pch(vorn_rig_probe)
# The DI programs the table plays are the test support's own generators.
target_include_directories(vorn_rig_probe PRIVATE "${PROJECT_SOURCE_DIR}/tests")
target_compile_definitions(vorn_rig_probe PRIVATE VORN_CONTENT_SOURCE_DIR="${PROJECT_SOURCE_DIR}/assets/content")

# The factory captures and IRs that the factory rigs load, installed where the content library
# looks for them (/usr/local/share/VORN/Captures and IRs under the default prefix).
install(DIRECTORY "${PROJECT_SOURCE_DIR}/assets/content/captures/" DESTINATION share/VORN/Captures)
install(DIRECTORY "${PROJECT_SOURCE_DIR}/assets/content/irs/" DESTINATION share/VORN/IRs)
