# Copies the metadata fixtures, writes both CRCs with the tool and checks them again.
file(REMOVE_RECURSE ${WORK})
file(COPY ${DATA}/start ${DATA}/app DESTINATION ${WORK})

function(run expected)
    execute_process(COMMAND ${TOOL} ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE out
                    ERROR_VARIABLE err)
    if(NOT result EQUAL expected)
        message(FATAL_ERROR "kv-metadata-crc ${ARGN}: exit ${result}, expected ${expected}\n${out}${err}")
    endif()
endfunction()

set(system ${WORK}/start/metadata/System.xml)
run(1 check ${system})
run(0 write ${system})
run(0 check ${system})

# The application's own CRC setting is removed first, so that writing has to add it.
file(READ ${WORK}/app/metadata/Information.xml information)
string(REPLACE "<Setting Name=\"CRC\" Value=\"\"/>" "" information "${information}")
file(WRITE ${WORK}/app/metadata/Information.xml "${information}")
run(1 check --application ${WORK}/app --start ${WORK}/start)
run(0 write --application ${WORK}/app --start ${WORK}/start)
run(0 check --application ${WORK}/app --start ${WORK}/start)

# One changed character makes it stale again.
file(READ ${WORK}/app/metadata/Extra.xml extra)
string(REPLACE "Value=\"extra\"" "Value=\"extrb\"" extra "${extra}")
file(WRITE ${WORK}/app/metadata/Extra.xml "${extra}")
run(1 check --application ${WORK}/app --start ${WORK}/start)
