cmake_minimum_required(VERSION 3.20)
# The checker on clean applications and on a table of broken ones: each case copies the
# fixture, makes one fault by a text replacement, rewrites the checksum (so that only the
# fault is reported) and expects the checker's line for it.
file(REMOVE_RECURSE ${WORK})

set(failures "")

function(run_check dir expected_exit expected_output)
    execute_process(COMMAND ${TOOL} check --application ${dir} RESULT_VARIABLE result
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT result EQUAL expected_exit)
        set(failures "${failures}\n${dir}: exit ${result}, expected ${expected_exit}\n${out}${err}"
            PARENT_SCOPE)
        return()
    endif()
    if(NOT "${out}" MATCHES "${expected_output}")
        set(failures "${failures}\n${dir}: output does not match '${expected_output}'\n${out}${err}"
            PARENT_SCOPE)
    endif()
endfunction()

# One broken application: FILE under metadata/ (or the fixture root for paths with a
# slash) gets SEARCH replaced by REPLACE; the output must match PATTERN.
function(broken name file search replace pattern)
    set(dir ${WORK}/${name})
    file(COPY ${FIXTURE}/ DESTINATION ${dir})
    set(path ${dir}/metadata/${file})
    file(READ ${path} text)
    string(FIND "${text}" "${search}" at)
    if(at EQUAL -1)
        message(FATAL_ERROR "${name}: '${search}' is not in ${file}")
    endif()
    string(REPLACE "${search}" "${replace}" text "${text}")
    file(WRITE ${path} "${text}")
    set(exit 1)
    if(ARGC GREATER 5)
        set(exit ${ARGV5})
    endif()
    execute_process(COMMAND ${TOOL} crc write --application ${dir} OUTPUT_QUIET ERROR_QUIET)
    run_check(${dir} ${exit} "${pattern}")
    set(failures "${failures}" PARENT_SCOPE)
endfunction()

# Clean: the fixture, the demo, and an application made of the framework's metadata only.
file(COPY ${FIXTURE}/ DESTINATION ${WORK}/clean)
execute_process(COMMAND ${TOOL} crc write --application ${WORK}/clean OUTPUT_QUIET)
run_check(${WORK}/clean 0 "^$")
run_check(${SOURCE}/demo 0 "^$")
file(WRITE ${WORK}/framework/metadata/Information.xml
     "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<MetaStorage>\n  <Settings>\n"
     "    <Setting Name=\"CRC\" Value=\"\"/>\n  </Settings>\n  <Strings/>\n"
     "  <Menus>\n    <Menu Name=\"Default\"/>\n  </Menus>\n  <Classes/>\n  <ClassViews/>\n"
     "  <Reports/>\n  <PrintForms/>\n</MetaStorage>\n")
file(WRITE ${WORK}/framework/metadata/Localization.xml "<MetaStorage>\n  <Strings/>\n</MetaStorage>\n")
execute_process(COMMAND ${TOOL} crc write --application ${WORK}/framework OUTPUT_QUIET)
run_check(${WORK}/framework 0 "^$")

# Schema: values the program maps onto a fixed set, required attributes, unknown elements.
broken(DataType Information.xml "Name=\"Subject\" Type=\"String\"" "Name=\"Subject\" Type=\"Text\""
       "Information.xml:34: error: Element 'Attribute', attribute 'Type': .*'Text'")
broken(BooleanWord Information.xml "Nullable=\"True\"/>\n      </Attributes>\n      <Details>"
       "Nullable=\"Yes\"/>\n      </Attributes>\n      <Details>"
       "Information.xml:26: error: .*'Nullable'.*'Yes'")
broken(FilterMode Information.xml "FilterMode=\"Normal\"" "FilterMode=\"Always\""
       "Information.xml:[0-9]+: error: .*'FilterMode'.*'Always'")
broken(MasterViewType Information.xml "IsHeadRef=\"True\"" "MasterViewType=\"Cached\""
       "error: .*'MasterViewType'.*'Cached'")
broken(Count Information.xml "FieldLengthMax=\"200\"" "FieldLengthMax=\"-5\""
       "error: .*'FieldLengthMax'.*'-5'")
broken(MisspeltSection Information.xml "Details>" "Detials>"
       "Information.xml:28: error: Element 'Detials'")
broken(MissingName Information.xml "<Attribute Name=\"Email\"" "<Attribute"
       "Information.xml:26: error: Element 'Attribute': The attribute 'Name' is required")
broken(NotWellFormed Information.xml "</Details>" ""
       "Information.xml:[0-9]+: error: .*mismatch")
broken(MissingSection Information.xml "<Reports/>" ""
       "Information.xml:3: error: no <Reports> section")

# Cross-references.
broken(MasterClass Information.xml "MasterClassName=\"Customer\" MasterViewName=\"CustomerMasterList\" IsHeadRef"
       "MasterClassName=\"Client\" MasterViewName=\"CustomerMasterList\" IsHeadRef"
       "Information.xml:35: error: MasterClassName: no class 'Client'")
broken(MasterView Information.xml "MasterViewName=\"CustomerMasterList\" Nullable"
       "MasterViewName=\"Customers\" Nullable"
       "Information.xml:[0-9]+: error: MasterViewName: no class view 'Customers'")
broken(ReferenceWithoutClass Information.xml "MasterClassName=\"Customer\" MasterViewName=\"CustomerMasterList\" IsHeadRef"
       "IsHeadRef" "Information.xml:35: error: attribute 'Customer' of type Reference needs MasterClassName")
broken(EnumWithoutName Information.xml " EnumName=\"TicketStatus\"" ""
       "Information.xml:36: error: attribute 'Status' of type Enum needs EnumName")
broken(DetailClass Information.xml "<Detail ClassName=\"Ticket\"" "<Detail ClassName=\"Tickets\""
       "Information.xml:29: error: ClassName: no class 'Tickets'")
broken(DetailView Information.xml "ClassViewName=\"TicketsByCustomer\" ClassViewCaption"
       "ClassViewName=\"TicketsOfCustomer\" ClassViewCaption"
       "Information.xml:29: error: ClassViewName: no class view 'TicketsOfCustomer'")
broken(MenuView Information.xml "ClassViewName=\"TicketList\" ClassName" "ClassViewName=\"Tickets\" ClassName"
       "Information.xml:17: error: ClassViewName: no class view 'Tickets'")
broken(MenuClass Information.xml "ClassName=\"Ticket\"/>" "ClassName=\"Tikcet\"/>"
       "Information.xml:17: error: ClassName: no class 'Tikcet'")
broken(MenuOpenListWithoutView Information.xml " ClassViewName=\"TicketList\" ClassName=\"Ticket\"" ""
       "Information.xml:17: error: menu item 'Tickets': OpenList needs ClassViewName")
broken(PrintFormReference Information.xml "PrintFormName=\"TicketCard\"" "PrintFormName=\"Card\""
       "Information.xml:40: error: PrintFormName: no print form 'Card'")
broken(PrintFormTemplate Information.xml "TemplateName=\"Card.html\"" "TemplateName=\"Missing.html\""
       "Information.xml:[0-9]+: error: TemplateName: no file '.*/printforms/Missing.html'")
broken(FormCaptionAttribute Information.xml "FormCaptionAttributeName=\"Subject\"" "FormCaptionAttributeName=\"Title\""
       "Information.xml:32: error: FormCaptionAttributeName: class 'Ticket' has no attribute 'Title'")
broken(ParentView Information.xml "<ClassView ClassViewName=\"TicketsByCustomer\""
       "<ClassView ClassViewName=\"TicketsByCustomer\" ParentClassViewName=\"Nowhere\""
       "error: ParentClassViewName: no class view 'Nowhere'")

# Duplicate names.
broken(DuplicateAttribute Information.xml "Name=\"Email\"" "Name=\"name\""
       "Information.xml:26: error: attribute 'name' is defined twice in class 'Customer'")
broken(DuplicateView Information.xml "ClassViewName=\"TicketsByCustomer\" Caption"
       "ClassViewName=\"TicketList\" Caption"
       "Information.xml:[0-9]+: error: class view 'TicketList' is defined twice \\(first at line 45\\)")
broken(DuplicateAcrossFiles Extra.xml "ClassViewName=\"CustomerList\" Caption"
       "ClassViewName=\"CustomerMasterList\" Caption"
       "Extra.xml:5: error: class view 'CustomerMasterList' is defined twice \\(first at .*Information.xml:[0-9]+\\)")
broken(DuplicateMenuItem Information.xml "<Item Name=\"Customers\"" "<Item Name=\"Tickets\""
       "Information.xml:18: error: menu item 'Tickets' is used twice")

# An attribute the program does not read may be the application's own: a warning only; a
# menu item's extra attributes are parameters of its operation and pass silently.
broken(UnreadAttribute Information.xml "FieldLengthMax=\"100\" Nullable" "FieldWidth=\"20\" FieldLengthMax=\"100\" Nullable"
       "^[^\n]*Information.xml:26: warning: the program does not read attribute 'FieldWidth' of <Attribute>; a misspelling\\?\n$" 0)
broken(MenuItemParameter Information.xml "<Item Name=\"Tickets\"" "<Item Report=\"Weekly\" Name=\"Tickets\"" "^$" 0)

# Strings: a translation of no string is a warning only.
broken(UnknownString Localization.xml "Name=\"ApplicationCaption\"" "Name=\"ApplicationCaptoin\""
       "Localization.xml:5: warning: string 'ApplicationCaptoin' translates no string" 0)

broken(MissingInclude Information.xml "Address=\"Extra.xml\"" "Address=\"Extras.xml\""
       "Information.xml:8: error: Address: no file '.*/metadata/Extras.xml'")

# The program needs a localisation file, even an empty one.
file(COPY ${FIXTURE}/ DESTINATION ${WORK}/NoLocalization)
file(REMOVE ${WORK}/NoLocalization/metadata/Localization.xml)
run_check(${WORK}/NoLocalization 1 "Localization.xml:1: error: the file does not exist")

broken(LostPlaceholder Localization.xml "Value=\"Help desk\"/>"
       "Value=\"Help desk\"/>\n    <String Name=\"AboutBoxSign\" Value=\"Version\"/>"
       "Localization.xml:6: warning: string 'AboutBoxSign' does not keep the placeholders of the original \\(%1\\)" 0)

# Checksums: the fault is a stale CRC itself, so it is not rewritten.
file(COPY ${FIXTURE}/ DESTINATION ${WORK}/StaleCrc)
run_check(${WORK}/StaleCrc 1 "Information.xml:1: error: the CRC setting is stale")

if(failures)
    message(FATAL_ERROR "${failures}")
endif()
