# Checks, once every target is known, that the libraries keep to their line (platform →
# core → kit → dialogs → operations → shell → the panes' common library → the panes → the
# application's main) where a wrong link would only show as a cycle or a second copy later:
# - the shell reaches no pane library, not even the panes' common one, which stands on it;
# - no program holds the core and, beside it, a static library of a platform topic: the
#   core holds the whole platform layer, and a second copy would split its process-wide
#   state (platform_widgets is no topic of the core and may sit beside it).

# Every target of this build that `target` reaches through its own and its dependencies'
# link libraries (public, private and interface), `target` itself left out.
function(vantrel_link_closure target out)
  set(seen)
  set(queue ${target})
  while(queue)
    list(POP_FRONT queue current)
    foreach(property LINK_LIBRARIES INTERFACE_LINK_LIBRARIES)
      get_target_property(libraries ${current} ${property})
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
        if(imported OR library IN_LIST seen OR library STREQUAL target)
          continue()
        endif()
        list(APPEND seen ${library})
        list(APPEND queue ${library})
      endforeach()
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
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

function(vantrel_check_links)
  if(TARGET shell)
    vantrel_link_closure(shell reached)
    foreach(library IN LISTS reached)
      if(library STREQUAL "panes" OR library MATCHES "^panes_")
        message(FATAL_ERROR "shell links the pane library ${library}: the panes stand on the shell, "
          "and only the application's main (and the tests that need panes) link them")
      endif()
    endforeach()
  endif()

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

vantrel_check_links()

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
