# nimbrel_install_gzipped(SOURCE DESTINATION [RENAME name]): installs SOURCE
# compressed as <name>.gz (name defaults to SOURCE's file name) in
# DESTINATION, as Debian keeps man pages and changelogs. gzip -9n leaves the
# name and time out of the file, so that the same source gives the same
# bytes in every build.
find_program(NIMBREL_GZIP gzip REQUIRED)
function(nimbrel_install_gzipped source destination)
  cmake_parse_arguments(PARSE_ARGV 2 arg "" "RENAME" "")
  get_filename_component(name "${source}" NAME)
  if(arg_RENAME)
    set(name "${arg_RENAME}")
  endif()
  set(output "${PROJECT_BINARY_DIR}/gzipped/${destination}/${name}.gz")
  get_filename_component(output_dir "${output}" DIRECTORY)
  add_custom_command(OUTPUT "${output}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${output_dir}"
    COMMAND sh -c "\"$1\" -9n -c \"$2\" > \"$3\"" gzip "${NIMBREL_GZIP}" "${source}" "${output}"
    DEPENDS "${source}"
    COMMENT "Compressing ${name}"
    VERBATIM)
  string(MAKE_C_IDENTIFIER "gzip_${destination}_${name}" target)
  add_custom_target(${target} ALL DEPENDS "${output}")
  install(FILES "${output}" DESTINATION "${destination}")
endfunction()
