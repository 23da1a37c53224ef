# Runs lv2_validate (sord_validate against the installed LV2 vocabularies) over every Turtle file
# of the bundle. lv2_validate exits 0 whatever it finds, so its report is read instead: it must end
# with "Found 0 errors" and hold no error line.
file(GLOB _turtle "${BUNDLE}/*.ttl")
if(NOT _turtle)
    message(FATAL_ERROR "no Turtle files in ${BUNDLE}")
endif()
execute_process(COMMAND "${VALIDATE}" ${_turtle}
    OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _result)
message("${_out}${_err}")
if(NOT _result EQUAL 0 OR NOT _out MATCHES "Found 0 errors" OR "${_out}${_err}" MATCHES "(^|\n)error:")
    message(FATAL_ERROR "lv2_validate reports errors in ${BUNDLE}")
endif()
