# vorn_art: the VornArt table of embedded files (art, captures, level tables, IRs, the violin
# bank, the attributions text), generated at build time from assets/ and the build's own
# generated files, in the order and form that tools/gen_art_table.py documents.

enable_language(ASM)

# The source tree this file sits in, so that the fuzz project (tests/fuzz) can include it too.
get_filename_component(VORN_ART_ROOT "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)

set(VORN_ART_MANIFEST "${VORN_ART_ROOT}/tools/data/assets.csv")
set(VORN_ART_GEN_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated/vornart")
set(VORN_ART_BUILT_DIR "${CMAKE_CURRENT_BINARY_DIR}/generated/vornart-files")

file(GLOB VORN_ART_FILES CONFIGURE_DEPENDS "${VORN_ART_ROOT}/assets/*")

# The violin bank is cheap to synthesise (half a second) and 10 MB as a file, so the build
# makes it with a small host program of ours rather than the repository carrying it.
add_executable(vorn_gen_violin "${VORN_ART_ROOT}/tools/assets/gen_violin.cpp")
add_custom_command(
  OUTPUT "${VORN_ART_BUILT_DIR}/voduru_violin.bin"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${VORN_ART_BUILT_DIR}"
  COMMAND vorn_gen_violin "${VORN_ART_BUILT_DIR}/voduru_violin.bin"
  DEPENDS vorn_gen_violin
  COMMENT "Synthesising the violin sample bank"
  VERBATIM)

set(VORN_ART_INPUTS ${VORN_ART_FILES} "${VORN_ART_BUILT_DIR}/voduru_violin.bin")

add_custom_command(
  OUTPUT "${VORN_ART_GEN_DIR}/VornArt.h" "${VORN_ART_GEN_DIR}/VornArt.cpp" "${VORN_ART_GEN_DIR}/VornArtData.S"
  COMMAND "${Python3_EXECUTABLE}" "${VORN_ART_ROOT}/tools/gen_art_table.py"
          "${VORN_ART_MANIFEST}" "${VORN_ART_GEN_DIR}"
          "${VORN_ART_ROOT}/assets" "${VORN_ART_BUILT_DIR}"
  DEPENDS "${VORN_ART_ROOT}/tools/gen_art_table.py" "${VORN_ART_MANIFEST}" ${VORN_ART_INPUTS}
  COMMENT "Generating the VornArt table"
  VERBATIM)

# .incbin hides the embedded files from the assembler's dependency scan: name them here so a
# changed asset of unchanged size still rebuilds the data object.
set_source_files_properties("${VORN_ART_GEN_DIR}/VornArtData.S" PROPERTIES OBJECT_DEPENDS "${VORN_ART_INPUTS}")

add_library(vorn_art STATIC
  "${VORN_ART_GEN_DIR}/VornArt.h"
  "${VORN_ART_GEN_DIR}/VornArt.cpp"
  "${VORN_ART_GEN_DIR}/VornArtData.S")
target_include_directories(vorn_art PUBLIC "${VORN_ART_GEN_DIR}")
