# Configures and builds examples/embed (SOURCE) against the installed PREFIX in
# BINARY, runs it, and compares what it prints with the values of sin(x)*y,
# and with the fault of a text that faults.
file(REMOVE_RECURSE ${BINARY})
foreach(step
    "${CMAKE_COMMAND};-S;${SOURCE};-B;${BINARY};-G;${GENERATOR};-DCMAKE_CXX_COMPILER=${CXX};-DCMAKE_PREFIX_PATH=${PREFIX}"
    "${CMAKE_COMMAND};--build;${BINARY}")
  execute_process(COMMAND ${step} OUTPUT_VARIABLE log ERROR_VARIABLE log RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${step} failed:\n${log}")
  endif()
endforeach()

execute_process(COMMAND ${BINARY}/embed OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
message("${output}${errors}")
# 2 sin(0.5) and -3 sin(1), to 15 significant digits.
set(expected "sin(x)*y at x=0.5, y=2: 0.958851077208406\nsin(x)*y at x=1, y=-3: -2.52441295442369\n")
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "embed printed (status ${status}):\n${output}${errors}expected:\n${expected}")
endif()

# A text that faults: the installed library ends the run at the fault and
# reports it; the program lives on to say so.
execute_process(COMMAND ${BINARY}/embed "ln(x-x)+y"
  OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE status)
message("${output}${errors}")
if(NOT status EQUAL 1 OR NOT output STREQUAL "" OR NOT errors STREQUAL "run failed: division by zero\n")
  message(FATAL_ERROR "embed ln(x-x)+y printed (status ${status}):\n${output}${errors}")
endif()
