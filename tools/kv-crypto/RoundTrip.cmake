# kv-crypto against a machine store made with the openssl program:
#   cmake -DTOOL=kv-crypto -DOPENSSL=openssl -DWORK=folder -P RoundTrip.cmake
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/store ${WORK}/config/kv-framework)
set(ENV{XDG_CONFIG_HOME} ${WORK}/config)
file(WRITE ${WORK}/config/kv-framework/KV_CryptoManager.ini
     "[Stores]\nLocalMachine=${WORK}/store\nCurrentUser=${WORK}/user\n")

function(run)
    execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${ARGN} failed (${rc}): ${out}${err}")
    endif()
    set(out "${out}" PARENT_SCOPE)
endfunction()

run(${OPENSSL} req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes
    -keyout ${WORK}/store/signer.key -out ${WORK}/store/signer.pem
    -subj "/CN=Script Signer/O=Firm" -set_serial 0x5A -days 30
    -addext "extendedKeyUsage=emailProtection")
file(WRITE ${WORK}/doc.txt "Акт № 3\nсумма 100\n")

run(${TOOL} sign --serial 5A ${WORK}/doc.txt -o ${WORK}/doc.sig)
run(${TOOL} verify ${WORK}/doc.sig -o ${WORK}/back.txt)
file(READ ${WORK}/doc.txt original)
file(READ ${WORK}/back.txt back)
if(NOT original STREQUAL back)
    message(FATAL_ERROR "document changed on the way: '${back}'")
endif()
# Documents in other encodings, named by a byte-order mark or --encoding, are read whole.
function(bytes name base64)
    file(WRITE ${WORK}/${name}.b64 "${base64}\n")
    run(${OPENSSL} base64 -d -in ${WORK}/${name}.b64 -out ${WORK}/${name})
endfunction()
bytes(le-bom.txt "//4QBDoEQgQgABYhIAAzAAoAQQRDBDwEPAQwBCAAMQAwADAACgA=")
bytes(le.txt "EAQ6BEIEIAAWISAAMwAKAEEEQwQ8BDwEMAQgADEAMAAwAAoA")
bytes(be-bom.txt "/v8EEAQ6BEIAICEWACAAMwAKBEEEQwQ8BDwEMAAgADEAMAAwAAo=")
bytes(cp1251.txt "wOryILkgMwrx8+zs4CAxMDAK")
bytes(chinese.txt "5Lit5paHCg==")
foreach(case "le-bom.txt" "be-bom.txt" "le.txt;--encoding;utf-16le"
             "cp1251.txt;--encoding;windows-1251" "doc.txt;--encoding;UTF-8")
    set(extra ${case})
    list(POP_FRONT extra name)
    run(${TOOL} sign --serial 5A ${extra} ${WORK}/${name} -o ${WORK}/${name}.sig)
    run(${TOOL} verify ${WORK}/${name}.sig -o ${WORK}/${name}.back)
    file(READ ${WORK}/${name}.back back)
    if(NOT original STREQUAL back)
        message(FATAL_ERROR "${name} ${extra} signed as '${back}'")
    endif()
endforeach()
# What cannot be read as the text it is, is refused, and nothing is written.
foreach(case "le.txt" "cp1251.txt" "chinese.txt" "le-bom.txt;--encoding;utf-8")
    set(extra ${case})
    list(POP_FRONT extra name)
    file(REMOVE ${WORK}/refused.sig)
    execute_process(COMMAND ${TOOL} sign --serial 5A ${extra} ${WORK}/${name}
                            -o ${WORK}/refused.sig
                    RESULT_VARIABLE rc ERROR_VARIABLE err)
    if(NOT rc EQUAL 1 OR NOT err MATCHES "kv-crypto: " OR EXISTS ${WORK}/refused.sig)
        message(FATAL_ERROR "${name} ${extra} not refused: ${rc} ${err}")
    endif()
endforeach()
execute_process(COMMAND ${TOOL} sign --serial 5A --encoding latin-9 ${WORK}/doc.txt
                RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 2)
    message(FATAL_ERROR "unknown encoding: ${rc} ${err}")
endif()

# The documented way from the Base64 text to openssl: its lines end in CR LF.
file(READ ${WORK}/doc.sig signed HEX)
string(FIND "${signed}" "0d0a" crlf)
if(crlf EQUAL -1)
    message(FATAL_ERROR "Base64 lines without CR LF")
endif()
run(sh -c "tr -d '\\r' < '${WORK}/doc.sig' | base64 -d > '${WORK}/doc.p7'")
run(${OPENSSL} cms -verify -noverify -binary -inform DER -in ${WORK}/doc.p7
    -out ${WORK}/doc.p7.bin)

run(${TOOL} verify --show time ${WORK}/doc.sig)
if(NOT out MATCHES "^[0-9][0-9]\\.[0-9][0-9]\\.[0-9][0-9][0-9][0-9] [0-9]+:[0-9][0-9]:[0-9][0-9]\n$")
    message(FATAL_ERROR "signing time: '${out}'")
endif()

# DER output that openssl reads as it is.
run(${TOOL} sign --der --oid 1.3.6.1.5.5.7.3.4 --subject "CN=Script Signer, O=Firm"
    ${WORK}/doc.txt -o ${WORK}/doc.der)
run(${OPENSSL} cms -verify -noverify -binary -inform DER -in ${WORK}/doc.der -out ${WORK}/wide.bin)
run(${TOOL} verify ${WORK}/doc.der)

run(${TOOL} search --serial 5A)
if(NOT out MATCHES "SerialNumber: 5A\n" OR NOT out MATCHES "HasPrivateKey: TRUE\n"
   OR NOT out MATCHES "ExtendetKeyUsage::Name: Защита электронной почты\n")
    message(FATAL_ERROR "search: ${out}")
endif()
run(${TOOL} certinfo ${WORK}/store/signer.pem)
if(NOT out MATCHES "SubjectName: O=Firm, CN=Script Signer\n")
    message(FATAL_ERROR "certinfo: ${out}")
endif()

# Failures exit with status 1 and the component's text.
execute_process(COMMAND ${TOOL} search --serial 99 RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 1 OR NOT err MATCHES "Отсутствует сертификат")
    message(FATAL_ERROR "unknown serial: ${rc} ${err}")
endif()
