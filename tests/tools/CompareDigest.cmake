# Runs quorvel-codedump --digest and compares its output with the recorded one.
# EMULATOR (optional, words separated by spaces) runs a cross-built dump.
separate_arguments(emulator UNIX_COMMAND "${EMULATOR}")
execute_process(COMMAND ${emulator} ${DUMP} --digest OUTPUT_VARIABLE actual RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
string(STRIP "${actual}" actual)
string(STRIP "${expected}" expected)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "quorvel-codedump failed: ${status}")
endif()
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "The emitted code changed.\n  recorded: ${expected}\n  now:      ${actual}\n"
    "Compare the full dumps (quorvel-codedump > file) of this build and the last one; "
    "when the change is intended, record the new digest in ${EXPECTED}.")
endif()
