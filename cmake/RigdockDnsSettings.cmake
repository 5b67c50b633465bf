# rigdock_dns_settings(<header>): checks RIGDOCK_DNS_BASE_URL and RIGDOCK_DNS_KEY_XOR and writes
# them into <header>. A base URL that breaks the rule stops the configuration: a small program
# that static_asserts the panel's own check (dnsnames.h) over the value must compile.
set(RIGDOCK_DNS_SETTINGS_SOURCES ${CMAKE_CURRENT_LIST_DIR}/../panel/services)

function(rigdock_dns_settings header)
  set(services_dir ${RIGDOCK_DNS_SETTINGS_SOURCES})
  set(url "${RIGDOCK_DNS_BASE_URL}")
  set(refusal "RIGDOCK_DNS_BASE_URL \"${url}\" is refused: give https://host or https://host:port, with no user, path, query, fragment or trailing \"/\"")
  # Only characters that can stand in a C++ string literal as they are.
  if(NOT url MATCHES "^[A-Za-z0-9._~:/?#@!$&'()*+,;=%-]*$")
    message(FATAL_ERROR "${refusal}")
  endif()

  set(constant "${RIGDOCK_DNS_KEY_XOR}")
  string(LENGTH "${constant}" length)
  if(NOT constant MATCHES "^0[xX][0-9A-Fa-f]+$" OR length GREATER 10)
    message(FATAL_ERROR "RIGDOCK_DNS_KEY_XOR \"${constant}\" is refused: give a 32-bit hexadecimal number such as 0x7A3C95E1")
  endif()

  # The candidate is checked in a folder of its own, so that a refused value never reaches the
  # header the build uses.
  set(candidate_dir ${CMAKE_CURRENT_BINARY_DIR}/dnssettings-candidate)
  configure_file(${services_dir}/dnssettings.h.in ${candidate_dir}/dnssettings.h @ONLY)
  set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
  try_compile(accepted
    SOURCES ${services_dir}/dnssettingscheck.cpp
    COMPILE_DEFINITIONS -I${services_dir} -I${candidate_dir}
    CXX_STANDARD 17
    CXX_STANDARD_REQUIRED ON
    OUTPUT_VARIABLE output
    NO_CACHE)
  if(NOT accepted)
    message(FATAL_ERROR "${refusal}")
  endif()
  file(COPY_FILE ${candidate_dir}/dnssettings.h ${header} ONLY_IF_DIFFERENT)
endfunction()
