# salon_add_pictures(<target> STRINGS <folder> RECIPES <recipe.pics.json>...): one build step per
# recipe that renders its pictures into ${SALON_ASSET_DIR}; a picture that holds words is made once
# per strings table of <folder> as well, into lang/<code>/. The recipe is read at configure time to learn its outputs and
# SVG sources, so a picture is remade only when its recipe, one of its sources or the renderer
# changes; editing a recipe re-runs the configure step by itself.
set(SALON_ART_PYTHON /usr/bin/python3 CACHE FILEPATH "Python with the cairo module, for the art tools")
set(SALON_ART_TOOL ${CMAKE_CURRENT_LIST_DIR}/pictures.py)
find_program(SALON_RSVG rsvg-convert REQUIRED)

function(salon_add_pictures target)
  cmake_parse_arguments(ARG "" "STRINGS" "RECIPES" ${ARGN})
  set(tables)
  set(strings_args)
  if(ARG_STRINGS)
    file(GLOB tables CONFIGURE_DEPENDS ${ARG_STRINGS}/*.json)
    set(strings_args --strings ${ARG_STRINGS})
  endif()
  set(all_outputs)
  foreach(recipe ${ARG_RECIPES})
    execute_process(
      COMMAND ${SALON_ART_PYTHON} ${SALON_ART_TOOL} list ${recipe} ${strings_args}
      OUTPUT_VARIABLE listing ERROR_VARIABLE problem RESULT_VARIABLE failed)
    if(failed)
      message(FATAL_ERROR "picture recipe ${recipe} is broken:\n${problem}")
    endif()
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${recipe})
    string(REPLACE "\n" ";" lines "${listing}")
    set(outputs)
    set(sources)
    foreach(line ${lines})
      if(line MATCHES "^out (.+)$")
        list(APPEND outputs ${SALON_ASSET_DIR}/${CMAKE_MATCH_1})
      elseif(line MATCHES "^dep (.+)$")
        list(APPEND sources ${CMAKE_MATCH_1})
      endif()
    endforeach()
    file(RELATIVE_PATH shown ${PROJECT_SOURCE_DIR} ${recipe})
    add_custom_command(
      OUTPUT ${outputs}
      COMMAND ${CMAKE_COMMAND} -E env SALON_RSVG=${SALON_RSVG}
              ${SALON_ART_PYTHON} ${SALON_ART_TOOL} render ${recipe} ${strings_args}
              --out ${SALON_ASSET_DIR}
      DEPENDS ${recipe} ${sources} ${SALON_ART_TOOL}
      COMMENT "Rendering pictures of ${shown}"
      VERBATIM)
    list(APPEND all_outputs ${outputs})
  endforeach()
  if(NOT ARG_STRINGS)
    add_custom_target(${target} DEPENDS ${all_outputs})
    set_property(TARGET ${target} PROPERTY SALON_PICTURES ${all_outputs})
    return()
  endif()
  # A table added or dropped changes what every worded recipe makes: configure again.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${tables})
  # Every worded picture exists in every language folder (a stale build or a hand-removed file
  # would otherwise show English in that language without a word).
  set(checked ${CMAKE_CURRENT_BINARY_DIR}/${target}_languages.checked)
  add_custom_command(
    OUTPUT ${checked}
    COMMAND ${SALON_ART_PYTHON} ${SALON_ART_TOOL} check-languages ${ARG_RECIPES} --strings ${ARG_STRINGS}
            --out ${SALON_ASSET_DIR}
    COMMAND ${CMAKE_COMMAND} -E touch ${checked}
    DEPENDS ${all_outputs} ${tables} ${SALON_ART_TOOL}
    COMMENT "Checking that every picture with words exists in every language"
    VERBATIM)
  add_custom_target(${target} DEPENDS ${all_outputs} ${checked})
  set_property(TARGET ${target} PROPERTY SALON_PICTURES ${all_outputs})
endfunction()
