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
