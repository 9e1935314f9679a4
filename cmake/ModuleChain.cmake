# salon_check_module_chain(prefix modules...): the modules' table of uses (<prefix><module>, the
# modules each one uses) must run one way. Fails the configure on a use of an unknown module or
# on a cycle, naming the cycle ("scene -> runtime -> scene"). A platform's modules join the
# table and the check as they are.
function(salon_check_module_chain prefix)
  set(modules ${ARGN})
  foreach(module IN LISTS modules)
    foreach(used IN LISTS ${prefix}${module})
      if(NOT used IN_LIST modules)
        message(FATAL_ERROR "module ${module} uses ${used}, which is no module (${modules})")
      endif()
    endforeach()
  endforeach()
  # Peel off, round after round, the modules whose uses are all peeled; what stays is on a cycle
  # or leads into one.
  set(left ${modules})
  set(peeled)
  while(left)
    set(round)
    foreach(module IN LISTS left)
      set(ready TRUE)
      foreach(used IN LISTS ${prefix}${module})
        if(NOT used IN_LIST peeled)
          set(ready FALSE)
        endif()
      endforeach()
      if(ready)
        list(APPEND round ${module})
      endif()
    endforeach()
    if(NOT round)
      break()
    endif()
    list(APPEND peeled ${round})
    list(REMOVE_ITEM left ${round})
  endwhile()
  if(left)
    # Walk uses inside what is left until a module comes round again: that is one cycle.
    list(GET left 0 module)
    set(path ${module})
    while(TRUE)
      foreach(used IN LISTS ${prefix}${module})
        if(used IN_LIST left)
          set(module ${used})
          break()
        endif()
      endforeach()
      list(FIND path ${module} seen)
      list(APPEND path ${module})
      if(NOT seen EQUAL -1)
        break()
      endif()
    endwhile()
    list(SUBLIST path ${seen} -1 cycle)
    list(JOIN cycle " -> " cycle)
    message(FATAL_ERROR "the modules' uses run in a circle: ${cycle} (${prefix}* must run one way)")
  endif()
endfunction()

# engine_core links the runtime whole ($<LINK_LIBRARY:WHOLE_ARCHIVE,...>): nothing below the runtime
# names it, and its installation of the node services must be in every program. CMake knows the
# feature for the usual platforms; one it knows it not for (a toolchain's own platform file) gets
# the GNU-style linker flags, which lld and wasm-ld take too. Set here, at the top, so that every
# folder's programs see it.
if(NOT CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED AND NOT CMAKE_CXX_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED)
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE "LINKER:--whole-archive" "<LINK_ITEM>" "LINKER:--no-whole-archive")
  set(CMAKE_LINK_LIBRARY_USING_WHOLE_ARCHIVE_SUPPORTED TRUE)
endif()
