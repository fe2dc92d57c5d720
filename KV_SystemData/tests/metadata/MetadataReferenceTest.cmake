# Fails when the code reads a metadata element, attribute or setting that the metadata
# reference (docs/metadata.md) does not name.
#
#   cmake -DSOURCE_DIR=<repository> [-DREFERENCE=<file>] -P MetadataReferenceTest.cmake
#
# The names are the string literals passed to the readers' accessors, collected from the
# source tree at test time, so a new attribute read anywhere shows up here at once.

cmake_minimum_required(VERSION 3.25)

if(NOT SOURCE_DIR)
    message(FATAL_ERROR "SOURCE_DIR is not set")
endif()
if(NOT REFERENCE)
    set(REFERENCE "${SOURCE_DIR}/docs/metadata.md")
endif()
if(NOT EXISTS "${REFERENCE}")
    message(FATAL_ERROR "The metadata reference ${REFERENCE} does not exist")
endif()

# The files that read the metadata document element by element.
set(reader_files
    KV_SystemData/metadata/MetaDataReader.cpp
    KV_SystemData/metadata/MetaData.cpp
    KV_SystemData/metadata/MetaDataSettings.cpp
    KV_SystemData/metadata/MetaDataLoader.cpp
    KV_SystemData/metadata/QueryBuilder.cpp
    KV_SystemData/security/PermissionTargets.cpp
    KV_SystemData/security/DataSourceLogins.cpp)
# Accessors of MetaDataXml, MetaDataReader and pugixml whose literal arguments are element
# or attribute names (or "/"-separated paths of them).
set(reader_accessors
    value trimmedValue attribute booleanValue nonNegativeValue enumValue findByAttribute
    indexByAttribute find select selectRequired child children query addElements requireReport
    names)
# Literals of those calls that are not metadata names: the members named as error sources.
set(ignored "^(Get|Set|prv_)")

# Settings and menu-item parameters are read by name anywhere in the program.
file(GLOB_RECURSE program_files
     "${SOURCE_DIR}/KV_*/*.cpp" "${SOURCE_DIR}/components/*.cpp")
list(FILTER program_files EXCLUDE REGEX "/(tests|fuzz)/")
set(program_accessors GetSetting SystemSetting addStamp parameter)

# One level of nested brackets inside the argument list is enough for these calls.
set(arguments "\\(([^()]|\\([^()]*\\))*\\)")

set(names)

function(collect_names file accessors reader)
    file(READ "${file}" text)
    set(calls)
    foreach(accessor IN LISTS accessors)
        string(REGEX MATCHALL "[^A-Za-z0-9_]${accessor}${arguments}" found "${text}")
        list(APPEND calls ${found})
    endforeach()
    if(reader)
        # Paths of elements written as literals (u"Details/Detail", "/MetaStorage/...") and
        # the table of lists an include merges ({"Class", "/MetaStorage/Classes", "Name"}).
        string(REGEX MATCHALL "\"/?[A-Za-z]+(/[A-Za-z]+)+\"" found "${text}")
        list(APPEND calls ${found})
        string(REGEX MATCHALL "{\"[A-Za-z]+\", \"/MetaStorage[^}]*}" found "${text}")
        list(APPEND calls ${found})
        # Attributes told apart by name while all of an element's attributes are read.
        string(REGEX MATCHALL "name == QLatin1String\\(\"[A-Za-z]+\"\\)" found "${text}")
        list(APPEND calls ${found})
    else()
        # A setting's name kept in a constant (ScriptSetting = QStringLiteral("...")).
        string(REGEX MATCHALL "Setting = QStringLiteral\\(\"[A-Za-z]+\"\\)" found "${text}")
        list(APPEND calls ${found})
    endif()
    foreach(call IN LISTS calls)
        string(REGEX MATCHALL "\"[^\"]*\"" literals "${call}")
        foreach(literal IN LISTS literals)
            string(REPLACE "\"" "" literal "${literal}")
            string(REPLACE "/" ";" parts "${literal}")
            foreach(part IN LISTS parts)
                # Message keys name strings, not metadata.
                if(part MATCHES "^[A-Za-z][A-Za-z0-9_]*$" AND NOT part MATCHES "^ErrorMessage"
                   AND NOT part MATCHES "${ignored}")
                    list(APPEND names "${part}")
                endif()
            endforeach()
        endforeach()
    endforeach()
    set(names "${names}" PARENT_SCOPE)
endfunction()

foreach(file IN LISTS reader_files)
    if(NOT EXISTS "${SOURCE_DIR}/${file}")
        message(FATAL_ERROR "The metadata reader ${file} is gone: update this test's list")
    endif()
    collect_names("${SOURCE_DIR}/${file}" "${reader_accessors}" TRUE)
endforeach()
foreach(file IN LISTS program_files)
    collect_names("${file}" "${program_accessors}" FALSE)
endforeach()
list(REMOVE_DUPLICATES names)
list(SORT names)

list(LENGTH names count)
if(count LESS 50)
    message(FATAL_ERROR "Only ${count} names were collected from the readers; "
                        "the accessors were renamed: update this test's lists")
endif()

file(READ "${REFERENCE}" reference)
set(missing)
foreach(name IN LISTS names)
    if(NOT reference MATCHES "[^A-Za-z0-9_]${name}[^A-Za-z0-9_]")
        list(APPEND missing "${name}")
    endif()
endforeach()

if(missing)
    list(JOIN missing ", " missing_text)
    message(FATAL_ERROR "docs/metadata.md does not name these metadata names the code reads: "
                        "${missing_text}")
endif()
message(STATUS "docs/metadata.md names all ${count} metadata names the code reads")
