# Shared helpers for the targets of this tree.

# Collects the C++ sources under the given folders (recursively), so that adding
# a class is adding its files.
function(vantrel_collect_sources out)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp
      ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.h)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
  # Ninja reruns Qt's moc step only when a file it already knows changes, so a header
  # added later would never be moc'd. When the list of files changes, drop the moc
  # step's stamp so that it runs again.
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${out}.list)
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${all}")
    file(WRITE ${list_file} "${all}")
    file(GLOB stamps ${CMAKE_CURRENT_BINARY_DIR}/*_autogen/timestamp)
    if(stamps)
      file(REMOVE ${stamps})
    endif()
  endif()
endfunction()

# Copies a folder of resources into a bundle's resource folder whenever it changes. The
# copying is a custom target that the target depends on, named <target>_resources, or NAME
# when given: a second folder for the same bundle needs a name of its own.
#   vantrel_bundle_resources(<target> <source_dir> <dest_dir> [NAME <custom target>])
function(vantrel_bundle_resources target source_dir dest_dir)
  cmake_parse_arguments(ARG "" "NAME" "" ${ARGN})
  set(name ${target}_resources)
  if(ARG_NAME)
    set(name ${ARG_NAME})
  endif()
  file(GLOB_RECURSE files CONFIGURE_DEPENDS RELATIVE ${source_dir} ${source_dir}/*)
  set(outputs)
  foreach(f IN LISTS files)
    add_custom_command(OUTPUT ${dest_dir}/${f}
      COMMAND ${CMAKE_COMMAND} -E copy_if_different ${source_dir}/${f} ${dest_dir}/${f}
      DEPENDS ${source_dir}/${f}
      COMMENT "" VERBATIM)
    list(APPEND outputs ${dest_dir}/${f})
  endforeach()
  add_custom_target(${name} ALL DEPENDS ${outputs})
  add_dependencies(${target} ${name})
endfunction()

# Gives an application bundle its own core bundle in Contents/Frameworks, where the
# bundle's executable (built with INSTALL_RPATH "$ORIGIN/../Frameworks/VantrelCore.framework")
# finds it. The bundle holds everything it runs: a copy of it, installed as root or moved
# anywhere, runs its own core, never the build folder's, and holds no link that leads out of
# it. The files are hard links to the built core's (no room taken twice), laid anew at every
# build, after the core's library, helper, disk tools and resources.
#   vantrel_bundle_core_copy(<target> <bundle>)
function(vantrel_bundle_core_copy target bundle)
  add_custom_target(${target}_frameworks
    COMMAND ${CMAKE_COMMAND} -DSOURCE=${VANTREL_CORE_BUNDLE}
      -DDESTINATION=${bundle}/Contents/Frameworks/VantrelCore.framework
      -P ${PROJECT_SOURCE_DIR}/cmake/MirrorFolder.cmake
    COMMENT "" VERBATIM)
  # The disk tools lie beside the helper: the copy waits for them too.
  add_dependencies(${target}_frameworks VantrelCore VantrelCoreHelper VantrelCore_resources
    vantrel-diskutil vantrel-mdutil VantrelCore_bus_policy VantrelCore_polkit_action)
  add_dependencies(${target} ${target}_frameworks)
endfunction()
