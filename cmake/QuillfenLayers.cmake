# The layers flow one way: the core under the engine and the verifier, the
# window above them, the application on top; and the engine cut along its two
# users, the player's (quillfen_engine) and the seed server's
# (quillfen_seed_engine), over the session pieces they share. Headers are kept
# apart by each library's include folders; this check, run once every target
# is defined, fails the configuration when a library links what its layer
# must not see, directly or through another library.

# Every library 'target' links, directly or through the libraries it links.
function(_quillfen_linked target out)
  set(_seen "")
  set(_todo "${target}")
  while(_todo)
    list(POP_FRONT _todo _current)
    if(NOT TARGET "${_current}")
      continue()
    endif()
    get_target_property(_imported "${_current}" IMPORTED)
    if(_imported)
      continue()  # Qt's and the library's own
    endif()
    get_target_property(_type "${_current}" TYPE)
    set(_links "")
    if(NOT _type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(_direct "${_current}" LINK_LIBRARIES)
      if(_direct)
        list(APPEND _links ${_direct})
      endif()
    endif()
    get_target_property(_interface "${_current}" INTERFACE_LINK_LIBRARIES)
    if(_interface)
      list(APPEND _links ${_interface})
    endif()
    foreach(_link IN LISTS _links)
      if(TARGET "${_link}" AND NOT _link IN_LIST _seen)
        list(APPEND _seen "${_link}")
        list(APPEND _todo "${_link}")
      endif()
    endforeach()
  endwhile()
  set(${out} "${_seen}" PARENT_SCOPE)
endfunction()

# Fails when 'target' links any of the libraries after it.
function(quillfen_forbid_links target)
  _quillfen_linked("${target}" _linked)
  foreach(_forbidden IN LISTS ARGN)
    if(_forbidden IN_LIST _linked)
      message(FATAL_ERROR "layers: ${target} must not link ${_forbidden}")
    endif()
  endforeach()
endfunction()

set(_above_core quillfen_engine_session quillfen_engine quillfen_seed_engine quillfen_verify quillfen_ui quillfen_app)
quillfen_forbid_links(quillfen_core ${_above_core})
quillfen_forbid_links(quillfen_engine_session quillfen_core quillfen_verify quillfen_ui quillfen_app
  quillfen_engine quillfen_seed_engine)
quillfen_forbid_links(quillfen_engine quillfen_core quillfen_verify quillfen_ui quillfen_app quillfen_seed_engine)
quillfen_forbid_links(quillfen_seed_engine quillfen_core quillfen_verify quillfen_ui quillfen_app quillfen_engine)
quillfen_forbid_links(quillfen_verify quillfen_engine_session quillfen_engine quillfen_seed_engine quillfen_ui
  quillfen_app)
quillfen_forbid_links(quillfen_ui quillfen_app quillfen_seed_engine)
quillfen_forbid_links(quillfen quillfen_seed_engine)
quillfen_forbid_links(quillfen-publish quillfen_engine quillfen_ui quillfen_app)
