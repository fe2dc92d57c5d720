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

# A computation that fails leaves every file as it was: here an include is missing.
file(READ ${WORK}/app/metadata/Information.xml before)
file(RENAME ${WORK}/app/metadata/Extra.xml ${WORK}/app/metadata/Extra.xml.away)
run(2 write --application ${WORK}/app --start ${WORK}/start)
file(READ ${WORK}/app/metadata/Information.xml after)
if(NOT before STREQUAL after)
    message(FATAL_ERROR "a failed write changed Information.xml")
endif()
file(RENAME ${WORK}/app/metadata/Extra.xml.away ${WORK}/app/metadata/Extra.xml)

# A UTF-16 file writes as well as it checks, and stays UTF-16.
set(wide ${WORK}/System-utf16.xml)
file(COPY_FILE ${DATA}/encodings/System-utf16.xml ${wide})
run(1 check ${wide})
run(0 write ${wide})
run(0 check ${wide})
file(READ ${wide} head LIMIT 2 HEX)
if(NOT head STREQUAL "fffe")
    message(FATAL_ERROR "the written file lost its UTF-16 byte-order mark: ${head}")
endif()

# write FILE adds a CRC setting that is missing.
set(bare ${WORK}/Bare.xml)
file(WRITE ${bare} "<MetaStorage>\n  <Settings>\n    <Setting Name=\"A\" Value=\"1\"/>\n  </Settings>\n</MetaStorage>\n")
run(2 check ${bare})
run(0 write ${bare})
run(0 check ${bare})
