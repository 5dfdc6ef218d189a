# Pipes the input file through the weburl-parse tool and compares its output.
execute_process(COMMAND ${TOOL} INPUT_FILE ${INPUT} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
file(READ ${EXPECTED} want)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "weburl-parse exited with ${rc}")
endif()
if(NOT out STREQUAL want)
  message(FATAL_ERROR "weburl-parse printed:\n${out}\nexpected:\n${want}")
endif()
