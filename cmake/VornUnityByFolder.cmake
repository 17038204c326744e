# vorn_unity_by_folder(<target> <sources...>): the target's .cpp sources compiled a folder to a
# unit. The sources of one subsystem share their headers and inline code, which a unit pays once;
# a folder's sources therefore share one set of file-local names (two files of a folder cannot
# both define a helper or a constant of the same name).
function(vorn_unity_by_folder target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  foreach(src IN LISTS ARGN)
    if(src MATCHES "\\.cpp$")
      get_filename_component(folder "${src}" DIRECTORY)
      file(RELATIVE_PATH folder "${PROJECT_SOURCE_DIR}" "${folder}")
      string(REPLACE "/" "_" folder "${folder}")
      set_source_files_properties("${src}" PROPERTIES UNITY_GROUP "${folder}")
    endif()
  endforeach()
endfunction()
