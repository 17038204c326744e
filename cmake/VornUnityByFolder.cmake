# vorn_unity_by_folder(<target> <sources...>): the target's .cpp sources compiled a folder to a
# unit. The sources of one subsystem share their headers and inline code, which a unit pays once;
# a folder's sources therefore share one set of file-local names (two files of a folder cannot
# both define a helper or a constant of the same name). Folders are named from the source tree's
# root (the folder above this file's), so the fuzz project under tests/ groups them alike.
set(VORN_UNITY_ROOT "${CMAKE_CURRENT_LIST_DIR}/..")
get_filename_component(VORN_UNITY_ROOT "${VORN_UNITY_ROOT}" ABSOLUTE)

# vorn_unity_folder_of(<variable> <source>): the unit name of the source's folder ("dsp_cab").
function(vorn_unity_folder_of variable src)
  get_filename_component(folder "${src}" DIRECTORY)
  file(RELATIVE_PATH folder "${VORN_UNITY_ROOT}" "${folder}")
  string(REPLACE "/" "_" folder "${folder}")
  set(${variable} "${folder}" PARENT_SCOPE)
endfunction()

function(vorn_unity_by_folder target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "\\.cpp$")
      vorn_unity_folder_of(folder "${src}")
      set_source_files_properties("${src}" PROPERTIES UNITY_GROUP "${folder}")
    endif()
  endforeach()
endfunction()
