# The programs load the mail module (nimbrel-mail.so, src/core) from
# NIMBREL_MAIL_MODULE_FROM_BIN, a path relative to their own folder that
# holds in the installed tree. nimbrel_link_mail_module() makes it hold in
# the build tree too: for every folder that programs are built in, a symbolic
# link at that path leads to the module built. Call it after every
# add_subdirectory().

# Appends to the list `out` the folders of the programs of `dir` and of the
# folders below it.
function(_nimbrel_program_dirs dir out)
  set(found ${${out}})
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
      if(NOT folder)
        get_target_property(folder ${target} BINARY_DIR)
      endif()
      list(APPEND found ${folder})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    _nimbrel_program_dirs(${subdir} found)
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(nimbrel_link_mail_module)
  get_target_property(module_dir nimbrel_mail LIBRARY_OUTPUT_DIRECTORY)
  set(module ${module_dir}/nimbrel-mail.so)
  set(folders)
  _nimbrel_program_dirs(${PROJECT_SOURCE_DIR} folders)
  list(REMOVE_DUPLICATES folders)
  foreach(folder IN LISTS folders)
    cmake_path(APPEND folder ${NIMBREL_MAIL_MODULE_FROM_BIN} OUTPUT_VARIABLE link)
    cmake_path(NORMAL_PATH link)
    cmake_path(IS_PREFIX PROJECT_BINARY_DIR ${link} NORMALIZE inside)
    if(NOT inside)
      message(WARNING "The mail module's link for the programs of ${folder} would be ${link}, outside the "
              "build tree: those programs will not read mail until installed.")
      continue()
    endif()
    if(NOT link STREQUAL module)
      cmake_path(GET link PARENT_PATH link_dir)
      file(MAKE_DIRECTORY ${link_dir})
      file(CREATE_LINK ${module} ${link} SYMBOLIC)
    endif()
  endforeach()
endfunction()
