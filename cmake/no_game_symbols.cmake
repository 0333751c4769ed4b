# ctest layers.FrameworkHoldsNoGameSymbol and examples.*HoldsNoGameSymbol: no symbol the
# game or platform libraries define is defined in the framework's archive, or in an
# example's executable, as well (cmake -P, with NM, FRAMEWORK: the archive or executable,
# and GAME, the libraries of the layers above the framework, separated by ";").
cmake_policy(VERSION 3.25)
function(strong_symbols out lib)
  execute_process(COMMAND ${NM} --defined-only --format=posix ${lib}
                  OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${NM} could not read ${lib}")
  endif()
  # "name type value size": functions, data and constants defined here, not weak ones
  # (inline functions and templates from shared headers are weak in every user).
  string(REGEX MATCHALL "[^\n]+ [TDBR] [^\n]*" lines "${text}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE " [TDBR] .*" "" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

strong_symbols(framework ${FRAMEWORK})
set(game "")
foreach(lib IN LISTS GAME)
  strong_symbols(s ${lib})
  list(APPEND game ${s})
endforeach()
list(LENGTH game n)
if(n EQUAL 0)
  message(FATAL_ERROR "no symbols read from ${GAME}")
endif()
set(both "")
foreach(name IN LISTS game)
  if(name IN_LIST framework)
    list(APPEND both ${name})
  endif()
endforeach()
if(both)
  list(JOIN both "\n  " text)
  message(FATAL_ERROR "${FRAMEWORK} defines game symbols:\n  ${text}")
endif()
message(STATUS "${n} game and platform symbols, none in ${FRAMEWORK}")
