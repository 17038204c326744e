# The generator of engine/KnownProbesTable.inc (tools/known_probes): runs the saturation probe on
# the built-in RIZUVIRUR captures; tools/make_known_probes.sh runs it and rewrites the table.
add_executable(vorn_known_probes "${PROJECT_SOURCE_DIR}/tools/known_probes/KnownProbesMain.cpp")
target_link_libraries(vorn_known_probes PRIVATE vorn_core)
vorn_reuse_core_pch(vorn_known_probes)
