# Builds two scratch archives, an engine library that calls a function of a game library it does not
# link and that game library, and runs the layering check on their symbols: the check must fail on it.
#   cmake -DCC=<c compiler> -DAR=<ar> -DNM=<nm> -DWORK=<folder> -DCHECKER=<CheckLayering.cmake> -DGRAPH=<graph> -P ScratchLayering.cmake
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
file(WRITE "${WORK}/engine.c" "int quorvane_game_step(void);\nint engine_frame(void) { return quorvane_game_step() + 1; }\n")
file(WRITE "${WORK}/game.c" "int engine_frame(void);\nint quorvane_game_step(void) { return 2; }\nint game_loop(void) { return engine_frame(); }\n")
foreach(part engine game)
  execute_process(COMMAND "${CC}" -c "${WORK}/${part}.c" -o "${WORK}/${part}.o" RESULT_VARIABLE failed)
  if(NOT failed)
    execute_process(COMMAND "${AR}" rcs "${WORK}/lib${part}.a" "${WORK}/${part}.o" RESULT_VARIABLE failed)
  endif()
  if(failed)
    message(FATAL_ERROR "layering scratch: cannot build lib${part}.a")
  endif()
endforeach()
file(WRITE "${WORK}/libraries" "morwel_renderframework 3 engine ${WORK}/libengine.a\nqd_runtime 4 game ${WORK}/libgame.a\n")
execute_process(COMMAND "${CMAKE_COMMAND}" -DGRAPH=${GRAPH} -DLIBRARIES=${WORK}/libraries -DNM=${NM} -P "${CHECKER}"
  RESULT_VARIABLE failed OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT failed)
  message(FATAL_ERROR "layering scratch: the check passed an engine library that calls the game:\n${output}")
endif()
message(STATUS "layering scratch: the check refused it:\n${output}")
