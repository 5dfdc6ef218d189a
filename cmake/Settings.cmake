# Built-in settings: fixed when the program is built, never read from the environment.
set(KELTO_SERVICE_ORIGIN "https://app.kelto.tv" CACHE STRING "The service's https web origin, no trailing slash")
set(KELTO_SERVICE_DOMAIN "kelto.tv" CACHE STRING "The service's registrable domain")
set(KELTO_SECOND_SERVICE_ORIGIN "https://battle-api.kelto.tv" CACHE STRING "Second admitted https origin")
set(KELTO_SERVICE_SUBDOMAIN_PATTERN "https://*.kelto.tv" CACHE STRING "Admitted sub-domain origin pattern")
set(KELTO_VAULT_SERVICE_ID "io.kelto.desktop.signin" CACHE STRING "Secret-store service name of the shared sign-in")
set(KELTO_UPDATE_TRUSTED_KEY "" CACHE STRING "Base64 of the raw 32-byte Ed25519 public key that installers must be signed with")

configure_file(${CMAKE_CURRENT_LIST_DIR}/build_settings.hpp.in
               ${CMAKE_BINARY_DIR}/generated/kelto/build_settings.hpp @ONLY)
add_library(kelto_settings INTERFACE)
target_include_directories(kelto_settings INTERFACE ${CMAKE_BINARY_DIR}/generated)
