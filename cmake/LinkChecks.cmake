# Checks, once every target is known, that the libraries keep to their line where a wrong
# link or include would only show as a cycle or a second copy later:
# - every library and program links only libraries below it (VANTREL_LIBRARY_LEVELS), and
#   no source file includes a header of a library above its own or beside it;
# - no program holds the core and, beside it, a static library of a platform topic: the
#   core holds the whole platform layer, and a second copy would split its process-wide
#   state (platform_widgets is no topic of the core and may sit beside it);
# - the logging service's pane holds one core and the preferences host none.

# The libraries and programs of the system on their levels, lowest first: the rows of
# README's table of folders, in its order. Each element is one level; a library or program
# links only libraries of lower levels, and its sources include only headers of its own
# library or of lower levels. Those on one level link none of each other, except where an
# entry says so: "a:b,c" lets a link (and include) b and c of its own level. Object
# libraries are part of the libraries that link them; a header that several libraries list
# (the preference pane's plug-in interface, the probe's declarations) is each of theirs.
# Every library and program of the build but the tests and benchmarks is on a level; a new
# one takes its place here and in README's table.
set(VANTREL_LIBRARY_LEVELS
  # 0: the platform's base.
  "platform_base"
  # 1: the platform's other topics, and its Qt-only widget library.
  "platform_bus platform_query platform_icons platform_widgets"
  # 2: the core and its second build.
  "VantrelCore VantrelCorePP"
  # 3: the programs beside the application: the helper, the daemon, the adapters, the
  # companions; each with its own parts.
  "VantrelCoreHelper VantrelDaemon:vantrel-daemon-parts vantrel-daemon-parts vantrel-hdiutil vantrel-diskutil
   vantrel-mdutil vantrel-logging-service-pane vantrel-launcher:vantrel-launcher-parts vantrel-launcher-parts
   vantrel-logging-service-installer:vantrel-installer-parts vantrel-installer-parts vantrel-preferences"
  # 4: the application's libraries on the core alone (and the SVG view on the renderer).
  "vantrel_kit_bindings vantrel_svg vantrel_svgview:vantrel_svg shell-model vantrel_services
   vantrel_preferences_model"
  # 5 to 11: the application's line up to the shell. The shell makes the preferences window
  # and the update window, checker and pane, so those stand below it.
  "vantrel_kit_drawing"
  "vantrel_kit"
  "vantrel_dialogs"
  "vantrel_operations"
  "vantrel_preferences"
  "vantrel_services_widgets"
  "shell"
  # 12: what stands on the shell: the services' windows it reaches through seams, the panes'
  # common library.
  "vantrel_services_windows panes_common"
  # 13: the pane libraries, each with its model.
  "panes_lists panes_maintenance panes_diskspace_model panes_diskspace:panes_diskspace_model
   panes_uninstall_model panes_uninstall:panes_uninstall_model"
  # 14: the one list of the pane classes.
  "panes"
  # 15: the application's main and the probe.
  "Vantrel vantrel-probe:vantrel-probe-parts vantrel-probe-parts")

# The targets of this build that `target` names among its own link libraries (public,
# private and interface), aliases resolved, imported ones left out.
function(vantrel_linked_targets target out)
  set(found)
  foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
    get_target_property(libraries ${target} ${property})
    if(NOT libraries)
      continue()
    endif()
    foreach(library IN LISTS libraries)
      # A private link of a static library shows as $<LINK_ONLY:name>; a link made from
      # another folder is framed by ::@ markers.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" library "${library}")
      if(library MATCHES "^::@" OR library MATCHES "^\\$<" OR NOT TARGET ${library})
        continue()
      endif()
      get_target_property(imported ${library} IMPORTED)
      get_target_property(aliased ${library} ALIASED_TARGET)
      if(aliased)
        set(library ${aliased})
      endif()
      if(NOT imported)
        list(APPEND found ${library})
      endif()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES found)
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Every target of this build that `target` reaches through its own and its dependencies'
# link libraries, `target` itself left out.
function(vantrel_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    vantrel_linked_targets(${current} libraries)
    foreach(library IN LISTS libraries)
      if(library IN_LIST seen OR library STREQUAL target)
        continue()
      endif()
      list(APPEND seen ${library})
      list(APPEND queue ${library})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# What `target` is made of and links itself: the object libraries it links (through each
# other) are part of it. Sets <prefix>_objects to those object libraries and <prefix>_links
# to the other targets it links.
function(vantrel_own_links target prefix)
  set(objects)
  set(links)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    vantrel_linked_targets(${current} libraries)
    foreach(library IN LISTS libraries)
      get_target_property(type ${library} TYPE)
      if(type STREQUAL "OBJECT_LIBRARY")
        if(NOT library IN_LIST objects)
          list(APPEND objects ${library})
          list(APPEND queue ${library})
        endif()
      elseif(NOT library STREQUAL target)
        list(APPEND links ${library})
      endif()
    endforeach()
  endwhile()
  list(REMOVE_DUPLICATES links)
  set(${prefix}_objects ${objects} PARENT_SCOPE)
  set(${prefix}_links ${links} PARENT_SCOPE)
endfunction()

# Every target of the folder and the folders below it, except those of the tests and
# benchmarks.
function(vantrel_system_targets dir out)
  set(found)
  if(NOT dir STREQUAL "${CMAKE_SOURCE_DIR}/tests" AND NOT dir STREQUAL "${CMAKE_SOURCE_DIR}/tools/bench")
    get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(s IN LISTS subdirs)
      vantrel_system_targets(${s} below)
      list(APPEND found ${below})
    endforeach()
  endif()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(vantrel_executables dir out)
  set(found)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type STREQUAL "EXECUTABLE")
      list(APPEND found ${t})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(s IN LISTS subdirs)
    vantrel_executables(${s} below)
    list(APPEND found ${below})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

# Whether `from` may stand on `to`: `to` lies on a lower level, or on the same one and
# `from`'s entry names it.
function(vantrel_may_stand_on from to out)
  if(${vantrel_level_${to}} LESS ${vantrel_level_${from}})
    set(${out} TRUE PARENT_SCOPE)
  elseif(${vantrel_level_${to}} EQUAL ${vantrel_level_${from}} AND to IN_LIST vantrel_peers_${from})
    set(${out} TRUE PARENT_SCOPE)
  else()
    set(${out} FALSE PARENT_SCOPE)
  endif()
endfunction()

function(vantrel_check_levels)
  # The levels: vantrel_level_<name> its number, vantrel_peers_<name> the libraries of its
  # own level it may stand on.
  set(leveled)
  set(index 0)
  foreach(level IN LISTS VANTREL_LIBRARY_LEVELS)
    string(REGEX MATCHALL "[^ \t\r\n]+" entries "${level}")
    foreach(entry IN LISTS entries)
      string(REPLACE ":" ";" parts "${entry}")
      list(POP_FRONT parts name)
      string(REPLACE "," ";" peers "${parts}")
      if(NOT TARGET ${name})
        message(FATAL_ERROR "VANTREL_LIBRARY_LEVELS names ${name}, which is no target of this build")
      endif()
      if(name IN_LIST leveled)
        message(FATAL_ERROR "VANTREL_LIBRARY_LEVELS names ${name} twice")
      endif()
      list(APPEND leveled ${name})
      set(vantrel_level_${name} ${index})
      set(vantrel_peers_${name} ${peers})
    endforeach()
    math(EXPR index "${index} + 1")
  endforeach()

  # Every library and program of the system has its level (object libraries belong to
  # those that link them).
  vantrel_system_targets(${CMAKE_SOURCE_DIR} targets)
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|EXECUTABLE)$" AND NOT t IN_LIST leveled)
      message(FATAL_ERROR "${t} has no level: give it its place in VANTREL_LIBRARY_LEVELS "
        "(cmake/LinkChecks.cmake) and its row in README's table of folders")
    endif()
  endforeach()

  # The links. Each file of the sources is held by the libraries that list it (an object
  # library's sources by those that link it), the lowest first; the folders in which the
  # sources find the headers they include are gathered on the way.
  set(offences)
  set(files)
  set(include_dirs)
  foreach(name IN LISTS leveled)
    vantrel_own_links(${name} own)
    foreach(library IN LISTS own_links)
      if(NOT DEFINED vantrel_level_${library})
        continue()
      endif()
      vantrel_may_stand_on(${name} ${library} allowed)
      if(NOT allowed)
        list(APPEND offences "${name} (level ${vantrel_level_${name}}) links ${library} (level ${vantrel_level_${library}})")
      endif()
    endforeach()
    foreach(part IN ITEMS ${name} ${own_objects})
      get_target_property(sources ${part} SOURCES)
      get_target_property(source_dir ${part} SOURCE_DIR)
      foreach(source IN LISTS sources)
        if(source MATCHES "^\\$<" OR NOT source MATCHES "\\.(h|cpp|c)$")
          continue()
        endif()
        cmake_path(ABSOLUTE_PATH source BASE_DIRECTORY ${source_dir} NORMALIZE)
        string(MD5 key "${source}")
        if(NOT DEFINED vantrel_holders_${key})
          list(APPEND files ${source})
        endif()
        list(APPEND vantrel_holders_${key} ${name})
      endforeach()
      get_target_property(dirs ${part} INCLUDE_DIRECTORIES)
      foreach(dir IN LISTS dirs)
        if(dir MATCHES "^\\$<")
          continue()
        endif()
        cmake_path(IS_PREFIX CMAKE_SOURCE_DIR ${dir} NORMALIZE in_tree)
        if(in_tree)
          list(APPEND include_dirs ${dir})
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES include_dirs)

  # The includes, of each file as the lowest library that holds it sees them: a file finds
  # a quoted header beside itself first, then in the include folders, as the compiler does.
  # A header is fine when a library that holds it is the file's or one it may stand on.
  foreach(file IN LISTS files)
    if(NOT EXISTS ${file})
      continue()
    endif()
    string(MD5 key "${file}")
    list(GET vantrel_holders_${key} 0 owner)
    file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
    cmake_path(GET file PARENT_PATH here)
    foreach(line IN LISTS lines)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*" "\\1" header "${line}")
      foreach(dir IN ITEMS ${here} ${include_dirs})
        cmake_path(APPEND dir ${header} OUTPUT_VARIABLE candidate)
        cmake_path(NORMAL_PATH candidate)
        if(EXISTS ${candidate})
          break()
        endif()
        set(candidate)
      endforeach()
      if(NOT candidate)
        continue()
      endif()
      string(MD5 key "${candidate}")
      if(NOT DEFINED vantrel_holders_${key})
        continue()
      endif()
      set(allowed FALSE)
      foreach(holder IN LISTS vantrel_holders_${key})
        if(holder STREQUAL owner)
          set(allowed TRUE)
        else()
          vantrel_may_stand_on(${owner} ${holder} allowed)
        endif()
        if(allowed)
          break()
        endif()
      endforeach()
      if(NOT allowed)
        list(GET vantrel_holders_${key} 0 holder)
        file(RELATIVE_PATH from ${CMAKE_SOURCE_DIR} ${file})
        file(RELATIVE_PATH to ${CMAKE_SOURCE_DIR} ${candidate})
        list(APPEND offences
          "${from} (${owner}, level ${vantrel_level_${owner}}) includes ${to} (${holder}, level ${vantrel_level_${holder}})")
      endif()
    endforeach()
  endforeach()

  if(offences)
    list(JOIN offences "\n  " lines)
    message(FATAL_ERROR "The libraries leave their line:\n  ${lines}\n"
      "A library or program links, and its files include, only libraries of lower levels, and "
      "those of its own level that its entry names (VANTREL_LIBRARY_LEVELS in "
      "cmake/LinkChecks.cmake, the order of README's table of folders).")
  endif()
endfunction()

vantrel_check_levels()

# No program holds the core and, beside it, a static library of a platform topic.
function(vantrel_check_platform_copies)
  # The platform's static libraries: platform_base (the topics that call each other) and one
  # per topic standing on it.
  set(topics platform_base)
  foreach(topic IN LISTS VANTREL_PLATFORM_TOPICS)
    if(TARGET platform_${topic})
      list(APPEND topics platform_${topic})
    endif()
  endforeach()
  vantrel_executables(${CMAKE_SOURCE_DIR} programs)
  foreach(program IN LISTS programs)
    vantrel_link_closure(${program} reached)
    if(NOT "VantrelCore" IN_LIST reached)
      continue()
    endif()
    foreach(library IN LISTS reached)
      if(library IN_LIST topics)
        message(FATAL_ERROR "${program} links VantrelCore and ${library}: the core holds the whole "
          "platform layer, and a second copy of a topic would split its process-wide state")
      endif()
    endforeach()
  endforeach()
endfunction()

vantrel_check_platform_copies()

# The logging service's pane holds one core, its second build, and nothing of the platform
# layer beside it; the preferences host that loads it holds no core, so that the pane's
# calls bind to the core the pane carries.
function(vantrel_check_pane_links)
  if(NOT TARGET vantrel-logging-service-pane OR NOT TARGET vantrel-preferences)
    return()
  endif()
  # What the pane links itself and through its other libraries (VantrelCorePP holds the
  # platform layer inside; platform_widgets holds no state of the core's and may sit beside).
  get_target_property(direct vantrel-logging-service-pane LINK_LIBRARIES)
  set(reached)
  foreach(library IN LISTS direct)
    if(library STREQUAL "VantrelCorePP" OR NOT TARGET ${library})
      continue()
    endif()
    vantrel_link_closure(${library} below)
    list(APPEND reached ${library} ${below})
  endforeach()
  foreach(library IN LISTS reached)
    if(library MATCHES "^VantrelCore" OR (library MATCHES "^platform_" AND NOT library STREQUAL "platform_widgets"))
      message(FATAL_ERROR "the logging service's pane links ${library} beside VantrelCorePP")
    endif()
  endforeach()
  vantrel_link_closure(vantrel-preferences reached)
  if("VantrelCore" IN_LIST reached OR "VantrelCorePP" IN_LIST reached)
    message(FATAL_ERROR "vantrel-preferences links a core: the pane it loads brings its own")
  endif()
endfunction()

vantrel_check_pane_links()
