# The layers of src/ (their order is in src/layers.txt, the one place it is written):
# one static library per layer, uc_<layer> ("platform/vendor" gives uc_platform_vendor),
# linking only the rank below, and seeing through its include root only the headers of
# its own rank and those below. So an upward include does not compile and an upward call
# does not link (each layer's link check, uc_links_<layer>, links the layer whole with
# what is below it and nothing else).
#
#   uc_framework     the framework: every layer below the vendor stand-ins' rank and the
#                    shell beside them, as one archive (the stand-ins and the samples
#                    sit on it)
#   uc::framework    that archive taken whole, so that script classes registering
#                    themselves survive, with the engine: the one target a game links
#   uc_game_whole    this game's layers (game and platform, with the stand-ins and the
#                    samples) whole over uc::framework; executables, the game's tests,
#                    benchmarks and fuzzers link this
file(STRINGS ${CMAKE_SOURCE_DIR}/src/layers.txt uc_rank_lines REGEX "^[^#]")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/layers.txt)

# Every layer, from the bottom, and the layers of the rank below each.
set(UC_LAYERS "")
set(uc_prev_rank "")
foreach(line IN LISTS uc_rank_lines)
  string(STRIP "${line}" line)
  string(REGEX REPLACE "[ \t]+" ";" rank "${line}")
  foreach(layer IN LISTS rank)
    list(APPEND UC_LAYERS ${layer})
    set(UC_BELOW_${layer} ${uc_prev_rank})
  endforeach()
  set(uc_prev_rank ${rank})
endforeach()

function(uc_layer_target out layer)
  string(REPLACE "/" "_" t "${layer}")
  set(${out} uc_${t} PARENT_SCOPE)
endfunction()

# Folders of src/ that are libraries of their own without being layers: the SDL back end
# sits on the engine alone, and only the application sees it.
set(UC_OWN_FOLDERS engine/sdl)
set(UC_BELOW_engine/sdl engine)

# The include root of a layer: a folder under the build holding links to the folders of
# its layer and of every layer below it, so "scene/qav.h" is not found from the model.
function(uc_include_root out layer)
  uc_layer_target(t ${layer})
  set(root ${CMAKE_BINARY_DIR}/layers/${t})
  set(seen ${layer})
  set(todo ${layer})
  while(todo)
    list(POP_FRONT todo l)
    foreach(below IN LISTS UC_BELOW_${l})
      if(NOT below IN_LIST seen)
        list(APPEND seen ${below})
        list(APPEND todo ${below})
      endif()
    endforeach()
  endwhile()
  set(hidden ${UC_LAYERS} ${UC_OWN_FOLDERS})
  list(REMOVE_ITEM hidden ${seen})
  # Outer folders first: a folder is linked whole unless a hidden one is nested in it,
  # in which case it becomes a real folder of links to its other entries.
  list(SORT seen)
  file(REMOVE_RECURSE ${root})
  foreach(f IN LISTS seen)
    if(EXISTS ${root}/${f})
      continue()  # came with the folder it is nested in
    endif()
    set(nested "")
    foreach(h IN LISTS hidden)
      if(h MATCHES "^${f}/")
        list(APPEND nested ${CMAKE_SOURCE_DIR}/src/${h})
      endif()
    endforeach()
    get_filename_component(parent ${root}/${f} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT nested)
      file(CREATE_LINK ${CMAKE_SOURCE_DIR}/src/${f} ${root}/${f} SYMBOLIC)
      continue()
    endif()
    file(MAKE_DIRECTORY ${root}/${f})
    file(GLOB entries CONFIGURE_DEPENDS LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/src/${f}/*)
    foreach(e IN LISTS entries)
      if(NOT e IN_LIST nested)
        get_filename_component(name ${e} NAME)
        file(CREATE_LINK ${e} ${root}/${f}/${name} SYMBOLIC)
      endif()
    endforeach()
  endforeach()
  set(${out} ${root} PARENT_SCOPE)
endfunction()

# Declares the library of one layer from every source in its folder, leaving out the
# folders of layers nested in it. Called from the layer's own CMakeLists.txt.
function(uc_layer layer)
  uc_layer_target(t ${layer})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(other IN LISTS UC_LAYERS)
    if(other MATCHES "^${layer}/")
      list(FILTER srcs EXCLUDE REGEX "^${CMAKE_SOURCE_DIR}/src/${other}/")
    endif()
  endforeach()
  if(NOT srcs)
    set(srcs ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(${t} STATIC ${srcs})
  uc_include_root(root ${layer})
  target_include_directories(${t} PUBLIC ${root})
  target_link_libraries(${t} PUBLIC uc_options)
  foreach(below IN LISTS UC_BELOW_${layer})
    uc_layer_target(bt ${below})
    if(below STREQUAL "engine")
      # Linked as before the layers were libraries: only what is used.
      target_link_libraries(${t} PUBLIC uc_engine)
    else()
      target_link_libraries(${t} PUBLIC "$<LINK_LIBRARY:WHOLE_ARCHIVE,${bt}>")
    endif()
  endforeach()
  # The link check: this layer and those below, with nothing above to lean on.
  if(NOT EMSCRIPTEN)
    add_executable(uc_links_${t} ${CMAKE_SOURCE_DIR}/cmake/link_check.cpp)
    target_link_libraries(uc_links_${t} PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${t}>")
  endif()
endfunction()

# The libraries of the layers between the engine and the application, from the bottom.
# The engine (src/engine, src/engine/sdl) and the application (src/app) have build
# files of their own.
function(uc_add_layers)
  foreach(layer IN LISTS UC_LAYERS)
    if(NOT layer STREQUAL "engine" AND NOT layer STREQUAL "app")
      add_subdirectory(${CMAKE_SOURCE_DIR}/src/${layer} ${CMAKE_BINARY_DIR}/src/${layer})
    endif()
  endforeach()
endfunction()

# A test that `target` (an archive or an executable) defines no symbol that the game's
# own layers (those of the rank below app but the shell, which is the framework's)
# define: read with nm by cmake/no_game_symbols.cmake.
# This game's layer libraries: the game and platform, the vendor stand-ins and the
# samples (the two ranks below the app but the shell).
function(uc_game_layer_targets out)
  set(targets "")
  foreach(layer IN LISTS UC_BELOW_app UC_BELOW_game)
    if(NOT layer STREQUAL "shell")
      uc_layer_target(t ${layer})
      list(APPEND targets ${t})
    endif()
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

function(uc_no_game_symbols test target)
  uc_game_layer_targets(targets)
  set(game_libs "")
  foreach(t IN LISTS targets)
    list(APPEND game_libs $<TARGET_FILE:${t}>)
  endforeach()
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DFRAMEWORK=$<TARGET_FILE:${target}>
            "-DGAME=${game_libs}" -P ${CMAKE_SOURCE_DIR}/cmake/no_game_symbols.cmake)
endfunction()
