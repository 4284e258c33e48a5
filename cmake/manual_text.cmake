# Renders the manual page PAGE as plain ASCII text into TEXT with GROFF:
# no escape sequences, no overstriking, so that any editor shows it.
#   cmake -DGROFF=... -DPAGE=... -DTEXT=... -P manual_text.cmake
execute_process(COMMAND ${GROFF} -man -Tascii -P-c -P-b -P-o -P-u ${PAGE}
                OUTPUT_FILE ${TEXT} RESULT_VARIABLE status)
if(NOT status EQUAL 0)
    file(REMOVE ${TEXT})
    message(FATAL_ERROR "${GROFF} could not render ${PAGE}: ${status}")
endif()
