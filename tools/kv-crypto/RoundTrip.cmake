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
