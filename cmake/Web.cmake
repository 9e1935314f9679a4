# The browser build's libraries: SDL2, SDL2_image, SDL2_mixer, pixman, Box2D, pugixml and SQLite
# built for WebAssembly by scripts/web-deps into SALON_WEB_PREFIX, and the header-only FlatBuffers
# and nlohmann-json. Each is an imported target under the name the desktop build's find_package
# gives it, so the engine's CMake links the same names on both platforms.
set(SALON_WEB_PREFIX "" CACHE PATH "Where scripts/web-deps installed the libraries built for the browser")
if(NOT SALON_WEB_PREFIX OR NOT EXISTS "${SALON_WEB_PREFIX}/lib/libSDL2.a")
  message(FATAL_ERROR "SALON_WEB_PREFIX must name the prefix that scripts/web-deps built (found no libSDL2.a there)")
endif()

# salon_web_library(target file [include folders...]): an imported static library of the prefix.
function(salon_web_library target file)
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION "${SALON_WEB_PREFIX}/lib/${file}")
  set(folders)
  foreach(folder IN LISTS ARGN)
    list(APPEND folders "${SALON_WEB_PREFIX}/include/${folder}")
  endforeach()
  if(NOT folders)
    set(folders "${SALON_WEB_PREFIX}/include")
  endif()
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${folders}")
endfunction()

salon_web_library(SDL2::SDL2 libSDL2.a SDL2)
salon_web_library(SDL2_image::SDL2_image libSDL2_image.a SDL2)
salon_web_library(SDL2_mixer::SDL2_mixer libSDL2_mixer.a SDL2)
set_property(TARGET SDL2_image::SDL2_image SDL2_mixer::SDL2_mixer APPEND PROPERTY INTERFACE_LINK_LIBRARIES SDL2::SDL2)
salon_web_library(PkgConfig::PIXMAN libpixman-1.a pixman-1)
salon_web_library(box2d::box2d libbox2d.a .)
salon_web_library(pugixml::pugixml libpugixml.a .)
salon_web_library(SQLite::SQLite3 libsqlite3.a .)
# Header-only.
foreach(headers nlohmann_json::nlohmann_json flatbuffers::flatbuffers)
  add_library(${headers} INTERFACE IMPORTED GLOBAL)
  set_target_properties(${headers} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${SALON_WEB_PREFIX}/include")
endforeach()
# One thread: the browser runs the game on the page's own thread.
add_library(Threads::Threads INTERFACE IMPORTED GLOBAL)

# The parts of the build the browser takes from the desktop build: the generated headers (the
# layout schema and the looked-up names, made by host tools) and the asset set.
set(SALON_HOST_BUILD "" CACHE PATH "The desktop build folder whose generated headers and assets the web build uses")
if(NOT SALON_HOST_BUILD OR NOT EXISTS "${SALON_HOST_BUILD}/generated/layouts/LayoutNames.h")
  message(FATAL_ERROR "SALON_HOST_BUILD must name a built desktop build folder (no generated/layouts/LayoutNames.h there)")
endif()

# Code that throws and catches (the script reader) keeps doing so in the browser: the browser's
# own exception handling, which costs nothing until something throws.
add_compile_options(-fwasm-exceptions)
add_link_options(-fwasm-exceptions)

# Debian's emscripten finds its node modules (acorn) through NODE_PATH when the node on PATH is
# not Debian's own: every link step gets it, whatever the shell that runs the build has set.
set(SALON_NODE_PATH "/usr/share/nodejs" CACHE PATH "Where Debian's emscripten finds its node modules")
set_property(GLOBAL PROPERTY RULE_LAUNCH_LINK "${CMAKE_COMMAND} -E env NODE_PATH=${SALON_NODE_PATH}")
