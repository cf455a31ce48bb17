# Strips every ELF file below FOLDER as Debian's tools strip what a package installs: symbols
# not needed for relocation, and the .comment and .note sections. Run as
#   cmake -DSTRIP=<strip> -DFOLDER=<folder> -P StripFolder.cmake
if(NOT STRIP OR NOT IS_DIRECTORY "${FOLDER}")
  message(FATAL_ERROR "StripFolder.cmake: STRIP (${STRIP}) and an existing FOLDER (${FOLDER}) are needed")
endif()
file(GLOB_RECURSE files LIST_DIRECTORIES false "${FOLDER}/*")
foreach(file IN LISTS files)
  if(IS_SYMLINK "${file}")
    continue()
  endif()
  file(READ "${file}" magic LIMIT 4 HEX)
  if(magic STREQUAL "7f454c46")
    execute_process(COMMAND "${STRIP}" --remove-section=.comment --remove-section=.note --strip-unneeded "${file}"
      RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
      message(FATAL_ERROR "${STRIP} ${file} failed")
    endif()
  endif()
endforeach()
