# Code generated at build time for the layout reader and the game:
#  - the layout file schema (LayoutFile.fbs) as C++ by flatc, used by the reader and tools/layoutc;
#  - LayoutNames.h, the names the game looks up in each layout file, written by layoutc from
#    assets-src/lookups/layouts.json (the same data the layout check verifies at build time).
# Both land in ${CMAKE_BINARY_DIR}/generated, which is on engine_core's include path.
set(SALON_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(SALON_LAYOUT_SCHEMA ${CMAKE_CURRENT_LIST_DIR}/LayoutFile.fbs)
set(SALON_LAYOUT_SCHEMA_HEADER ${SALON_GENERATED_DIR}/engine/layout/LayoutFile_generated.h)
set(SALON_LAYOUT_LOOKUPS ${PROJECT_SOURCE_DIR}/assets-src/lookups/layouts.json)
set(SALON_LAYOUT_NAMES_HEADER ${SALON_GENERATED_DIR}/layouts/LayoutNames.h)

add_custom_command(
  OUTPUT ${SALON_LAYOUT_SCHEMA_HEADER}
  COMMAND flatbuffers::flatc --cpp --scoped-enums -o ${SALON_GENERATED_DIR}/engine/layout ${SALON_LAYOUT_SCHEMA}
  DEPENDS ${SALON_LAYOUT_SCHEMA}
  COMMENT "Generating the layout file schema code"
  VERBATIM)
# The schema code alone: the layout compiler needs it, and the names header needs the compiler.
add_custom_target(layout_schema DEPENDS ${SALON_LAYOUT_SCHEMA_HEADER})

add_custom_command(
  OUTPUT ${SALON_LAYOUT_NAMES_HEADER}
  COMMAND layoutc names --lookups ${SALON_LAYOUT_LOOKUPS} --out ${SALON_LAYOUT_NAMES_HEADER}
  DEPENDS layoutc ${SALON_LAYOUT_LOOKUPS}
  COMMENT "Writing the looked-up layout names header"
  VERBATIM)
add_custom_target(engine_generated DEPENDS ${SALON_LAYOUT_SCHEMA_HEADER} ${SALON_LAYOUT_NAMES_HEADER})
