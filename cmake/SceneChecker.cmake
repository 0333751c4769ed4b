# uc_scene_checker(<name> SOURCES <game sources...> [LINK <libraries...>])
#
# A scene checker for one game: the program <name> (`<name> check --all`, ...), which
# knows the scripts and actions the LINK libraries register and what the game's SOURCES
# ask of a scene (keys, pools, window groups, globals), scanned from them at build time
# by src/shell/scan_queries.cmake into <name>_queries.cpp.
function(uc_scene_checker name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK")
  set(sources ${arg_SOURCES})
  list(SORT sources)
  set(table ${CMAKE_CURRENT_BINARY_DIR}/${name}_queries.cpp)
  add_custom_command(OUTPUT ${table}
    COMMAND ${CMAKE_COMMAND} -DROOT=${CMAKE_SOURCE_DIR} -DOUT=${table}
            "-DFILES=${sources}" -P ${CMAKE_SOURCE_DIR}/src/shell/scan_queries.cmake
    DEPENDS ${sources} ${CMAKE_SOURCE_DIR}/src/scene/qav.h
            ${CMAKE_SOURCE_DIR}/src/shell/scan_queries.cmake
    COMMENT "Scanning the sources of ${name} for what they ask of a scene" VERBATIM)
  add_executable(${name} ${CMAKE_SOURCE_DIR}/src/shell/scene_check_main.cpp ${table})
  target_compile_definitions(${name} PRIVATE UC_CHECKER_NAME="${name}")
  target_link_libraries(${name} PRIVATE uc_scene_check ${arg_LINK})
endfunction()
