# Writes OUT, the gzip of a file or of what a program prints, as Debian wants files compressed:
# at the highest level and without a name or a time stamp inside, so the same input always gives
# the same bytes. Run with cmake -DOUT=FILE.gz (-DIN=FILE | -DPROGRAM=EXE -DARGS="A B"
# [-DPLAIN=FILE]) -P Compress.cmake; PLAIN keeps what the program printed.
find_program(GZIP gzip REQUIRED)
if(DEFINED PROGRAM)
  separate_arguments(_args UNIX_COMMAND "${ARGS}")
  if(NOT DEFINED PLAIN)
    set(PLAIN ${OUT}.in)
  endif()
  execute_process(COMMAND ${PROGRAM} ${_args} OUTPUT_FILE ${PLAIN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "${PROGRAM} ${ARGS} failed: ${rc}")
  endif()
  set(IN ${PLAIN})
endif()
execute_process(COMMAND ${GZIP} -9 -n -c INPUT_FILE ${IN} OUTPUT_FILE ${OUT} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "gzip ${IN} failed: ${rc}")
endif()
