cmake_minimum_required(VERSION 3.20)
# The checker with a data source: the fixture's, the demo's and the framework's metadata
# check clean on a database made by kv-db and their setup scripts; each broken application
# (one fault by a text replacement) gives the line expected.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(failures "")

function(sql database statement)
    execute_process(COMMAND ${KV_DB} sql sqlite:${database} "${statement}"
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "kv-db sql: ${statement}\n${out}${err}")
    endif()
    set(sql_output "${out}" PARENT_SCOPE)
endfunction()

# A setup script's statements end with ";" at the end of a line.
function(run_script database script)
    file(READ ${script} text)
    string(REGEX REPLACE "--[^\n]*" "" text "${text}")
    while(TRUE)
        string(FIND "${text}" ";\n" at)
        if(at EQUAL -1)
            break()
        endif()
        string(SUBSTRING "${text}" 0 ${at} statement)
        math(EXPR rest "${at} + 2")
        string(SUBSTRING "${text}" ${rest} -1 text)
        string(STRIP "${statement}" statement)
        if(NOT statement STREQUAL "")
            sql(${database} "${statement}")
        endif()
    endwhile()
endfunction()

function(new_database name script)
    set(database ${WORK}/${name}.db)
    execute_process(COMMAND ${CMAKE_COMMAND} -E env KV_ADMIN_PASSWORD=checker-test
                            ${KV_DB} init sqlite:${database}
                    RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "kv-db init: ${err}")
    endif()
    if(script)
        run_script(${database} ${script})
    endif()
endfunction()

function(run_check dir database expected_exit expected_output)
    execute_process(COMMAND ${TOOL} check --application ${dir} --datasource sqlite:${database}
                    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL expected_exit OR NOT "${out}" MATCHES "${expected_output}")
        set(failures "${failures}\n${dir}: exit ${result} (expected ${expected_exit}), output "
                     "should match '${expected_output}':\n${out}${err}" PARENT_SCOPE)
    endif()
endfunction()

function(broken name search replace pattern)
    set(dir ${WORK}/${name})
    file(COPY ${FIXTURE}/ DESTINATION ${dir})
    set(path ${dir}/metadata/Information.xml)
    file(READ ${path} text)
    string(FIND "${text}" "${search}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${name}: '${search}' is not in Information.xml")
    endif()
    string(REPLACE "${search}" "${replace}" text "${text}")
    file(WRITE ${path} "${text}")
    execute_process(COMMAND ${TOOL} crc write --application ${dir} OUTPUT_QUIET ERROR_QUIET)
    set(exit 1)
    if(ARGC GREATER 4)
        set(exit ${ARGV4})
    endif()
    run_check(${dir} ${WORK}/fixture.db ${exit} "${pattern}")
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

new_database(fixture ${FIXTURE}/database/Setup.sql)
new_database(demo ${SOURCE}/demo/database/Setup.sql)
new_database(framework "")

# Clean.
file(COPY ${FIXTURE}/ DESTINATION ${WORK}/clean)
execute_process(COMMAND ${TOOL} crc write --application ${WORK}/clean OUTPUT_QUIET)
run_check(${WORK}/clean ${WORK}/fixture.db 0 "^$")
run_check(${SOURCE}/demo ${WORK}/demo.db 0 "^$")
file(WRITE ${WORK}/framework/metadata/Information.xml
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaStorage>\n  <Settings>\n"
     "    <Setting Name=\"CRC\" Value=\"\"/>\n  </Settings>\n  <Strings/>\n"
     "  <Menus>\n    <Menu Name=\"Default\"/>\n  </Menus>\n  <Classes/>\n  <ClassViews/>\n"
     "  <Reports/>\n  <PrintForms/>\n</MetaStorage>\n")
file(WRITE ${WORK}/framework/metadata/Localization.xml "<MetaStorage>\n  <Strings/>\n</MetaStorage>\n")
execute_process(COMMAND ${TOOL} crc write --application ${WORK}/framework OUTPUT_QUIET)
run_check(${WORK}/framework ${WORK}/framework.db 0 "^$")

# Broken.
broken(MissingColumn "Name=\"Email\"" "Name=\"Mail\""
       "Information.xml:26: error: table 'Customer' has no column for attribute 'Mail'")
broken(ViewColumn "[Ticket].[Subject] As [Subject]\" FromPart=\"FROM [Ticket]\">"
       "[Ticket].[Title] As [Subject]\" FromPart=\"FROM [Ticket]\">"
       "Information.xml:45: error: class view 'TicketList' does not prepare: .*Title")
broken(FilterCondition "[Ticket].[Customer] = @Customer" "[Ticket].[Client] = @Customer"
       "Information.xml:45: error: class view 'TicketList' does not prepare with its filter conditions: .*Client")
broken(KeyNotFirst "SELECT [Customer].[ID] As [ID], [Customer].[Name] As [Value]"
       "SELECT [Customer].[Name] As [Value], [Customer].[ID] As [ID]"
       "Information.xml:60: error: class view 'CustomerMasterList': the first column must be the key, named ID \\(it is 'Value'\\)")
broken(NoValueColumn "[Customer].[Name] As [Value]" "[Customer].[Name] As [Name]"
       "Information.xml:60: error: class view 'CustomerMasterList' lists the values of a reference and needs a column named Value")
broken(EnumWithoutValues "EnumName=\"TicketStatus\"" "EnumName=\"TicketState\""
       "Information.xml:36: error: enumeration 'TicketState' has no values in the data source")
# A statement other than a SELECT is never run.
broken(ModifyingStatement
       "SelectPart=\"SELECT [Ticket].[ID] As [ID], [Ticket].[Subject] As [Subject]\" FromPart=\"FROM [Ticket]\" WherePart=\"WHERE [Ticket].[Customer] = ?\""
       "SelectPart=\"DELETE\" FromPart=\"FROM [Ticket]\" WherePart=\"WHERE 1 = 1 OR [Ticket].[Customer] = ?\""
       "Information.xml:57: warning: class view 'TicketsByCustomer' is not a SELECT statement; not prepared" 0)
sql(${WORK}/fixture.db "SELECT count(*) As [Rows] FROM [Ticket]")
if(NOT sql_output MATCHES "Rows\r?\n1")
    set(failures "${failures}\nthe ticket was deleted: ${sql_output}")
endif()

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
