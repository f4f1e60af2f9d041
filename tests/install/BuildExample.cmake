# Configures and builds examples/embed (SOURCE) against the installed PREFIX in
# BINARY, runs it, and compares what it prints with the values of sin(x)*y.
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
set(expected "sin(0.5)*2 = 0.958851077208406\nsin(1)*-3 = -2.52441295442369\n")
if(NOT status EQUAL 0 OR NOT output STREQUAL expected)
  message(FATAL_ERROR "embed printed (status ${status}):\n${output}${errors}expected:\n${expected}")
endif()
