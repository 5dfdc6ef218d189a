# kelto_test_update_key(): makes the tests' installer key once per build tree and sets
# KELTO_TEST_UPDATE_KEY (the private key's PEM file) and KELTO_TEST_UPDATE_PUBLIC (the base64 of
# its raw 32-byte public key) in the caller's scope. Its private half exists only in the build tree.
function(kelto_test_update_key)
  set(key ${CMAKE_BINARY_DIR}/test-update-key.pem)
  if(NOT EXISTS ${key})
    execute_process(COMMAND openssl genpkey -algorithm ed25519 -out ${key} RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "cannot make the installer test key")
    endif()
  endif()
  execute_process(COMMAND sh -c "openssl pkey -in '${key}' -pubout -outform DER | tail -c 32 | base64"
                  OUTPUT_VARIABLE public OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0 OR NOT public MATCHES "^[A-Za-z0-9+/]+=$")
    message(FATAL_ERROR "cannot read the installer test key")
  endif()
  set(KELTO_TEST_UPDATE_KEY ${key} PARENT_SCOPE)
  set(KELTO_TEST_UPDATE_PUBLIC ${public} PARENT_SCOPE)
endfunction()
