# Build-time configuration. Nothing at run time changes these values; test and demo
# builds set their own at configure time.
option(CORVANE_DEMO "Build against the local substitute service and trust its test certificate" OFF)

set(CORVANE_DEMO_PORT 47813 CACHE STRING "Loopback port of the substitute service in demo builds")

# A cached setting that keeps following its default until someone sets it: an existing
# build switched to or from CORVANE_DEMO (or to another demo port) gets the new
# defaults, while a value given with -D stays.
function(corvane_setting name default doc)
  if(NOT DEFINED CACHE{${name}}
     OR (DEFINED CACHE{_${name}_DEFAULT} AND "$CACHE{${name}}" STREQUAL "$CACHE{_${name}_DEFAULT}"))
    set(${name} "${default}" CACHE STRING "${doc}" FORCE)
  else()
    set(${name} "$CACHE{${name}}" CACHE STRING "${doc}") # the type and text of a -D value
  endif()
  set(_${name}_DEFAULT "${default}" CACHE INTERNAL "the default ${name} was last given")
endfunction()
set(_placeholder_origin "https://app.corvane.example")
# Demo builds have an identifier of their own, so that a development run never hands
# over to an installed client and never shares its folders.
if(CORVANE_DEMO)
  set(_origin "https://localhost:${CORVANE_DEMO_PORT}")
  set(_endpoint "https://localhost:${CORVANE_DEMO_PORT}/desktop/windows/latest.json")
  set(_app_id "com.corvane.Corvane.Devel")
else()
  set(_origin "${_placeholder_origin}")
  set(_endpoint "https://releases.corvane.example/desktop/windows/latest.json")
  set(_app_id "com.corvane.Corvane")
endif()

# Demo builds sign their own demo releases: a minisign key pair of their own, made once
# under the build folder and never committed, whose public half the client trusts.
set(_pubkey "")
set(CORVANE_DEMO_RELEASE_KEY_DIR ${CMAKE_BINARY_DIR}/release-key)
if(CORVANE_DEMO)
  find_program(CORVANE_MINISIGN_EXECUTABLE minisign)
  if(CORVANE_MINISIGN_EXECUTABLE AND NOT EXISTS ${CORVANE_DEMO_RELEASE_KEY_DIR}/demo.pub)
    file(MAKE_DIRECTORY ${CORVANE_DEMO_RELEASE_KEY_DIR})
    execute_process(
      COMMAND ${CORVANE_MINISIGN_EXECUTABLE} -G -W -p ${CORVANE_DEMO_RELEASE_KEY_DIR}/demo.pub
              -s ${CORVANE_DEMO_RELEASE_KEY_DIR}/demo.key
      OUTPUT_QUIET ERROR_QUIET RESULT_VARIABLE _key_rc)
    if(NOT _key_rc EQUAL 0)
      message(FATAL_ERROR "could not create the demo release key")
    endif()
  endif()
  if(EXISTS ${CORVANE_DEMO_RELEASE_KEY_DIR}/demo.pub)
    execute_process(COMMAND base64 -w0 ${CORVANE_DEMO_RELEASE_KEY_DIR}/demo.pub
                    OUTPUT_VARIABLE _pubkey RESULT_VARIABLE _b64_rc)
    if(NOT _b64_rc EQUAL 0)
      message(FATAL_ERROR "could not read the demo release key")
    endif()
  else()
    message(STATUS "minisign not found: the demo build has no release key, updates are off")
  endif()
endif()

corvane_setting(CORVANE_PROD_ORIGIN "${_origin}" "The service's production origin")
corvane_setting(CORVANE_APP_ID "${_app_id}" "Reverse-domain application identifier")
if(NOT CORVANE_DEMO AND CORVANE_PROD_ORIGIN STREQUAL _placeholder_origin)
  message(WARNING "Corvane: built for the placeholder origin ${_placeholder_origin}; "
                 "set -DCORVANE_PROD_ORIGIN=https://<service host> for a real release.")
endif()
corvane_setting(CORVANE_RELEASE_ENDPOINT "${_endpoint}" "Release manifest address")
corvane_setting(CORVANE_RELEASE_PUBKEY "${_pubkey}" "minisign public key (base64); empty turns updates off")
# An endless attachment would otherwise fill the user's disk.
set(CORVANE_DOWNLOAD_LIMIT 1073741824 CACHE STRING "Largest download the client saves, in bytes")
if(NOT CORVANE_DOWNLOAD_LIMIT MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "CORVANE_DOWNLOAD_LIMIT must be a positive number of bytes")
endif()

set(CORVANE_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
set(CORVANE_TLS_DIR ${CMAKE_BINARY_DIR}/tls)

# Demo builds get a certificate authority and a localhost certificate of their own.
# The substitute service presents the leaf; the client trusts exactly that leaf for
# "localhost" and nothing else. Production builds trust only the system store.
set(CORVANE_TRUSTED_TEST_CERT "")
set(CORVANE_RELEASE_TEST_CA "")
if(CORVANE_DEMO)
  if(NOT EXISTS ${CORVANE_TLS_DIR}/srv.pem)
    file(MAKE_DIRECTORY ${CORVANE_TLS_DIR})
    execute_process(
      COMMAND ${CMAKE_CURRENT_LIST_DIR}/../scripts/make-test-certs ${CORVANE_TLS_DIR}
      RESULT_VARIABLE _certs_rc)
    if(NOT _certs_rc EQUAL 0)
      message(FATAL_ERROR "could not create the test certificates")
    endif()
  endif()
  file(READ ${CORVANE_TLS_DIR}/srv.pem CORVANE_TRUSTED_TEST_CERT)
  # The updater checks certificates as a TLS client does, against an authority.
  file(READ ${CORVANE_TLS_DIR}/ca.pem CORVANE_RELEASE_TEST_CA)
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/config.hpp.in ${CORVANE_GENERATED_DIR}/corvane/config.hpp @ONLY)
add_library(corvane_config INTERFACE)
target_include_directories(corvane_config INTERFACE ${CORVANE_GENERATED_DIR})
