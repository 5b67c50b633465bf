# Helpers shared by every folder's CMakeLists.txt.

# Warnings for our own targets.
function(rigdock_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
endfunction()

# In a sanitized build only the tests that opt in are built; this target collects them.
if(RIGDOCK_SANITIZER AND NOT TARGET sanitized_tests)
  add_custom_target(sanitized_tests)
endif()

# The environment every test runs in, also when ctest is called by hand.
set(RIGDOCK_TEST_ENV
  QT_QPA_PLATFORM=offscreen
  QT_FONT_DPI=96
  LANG=C.UTF-8
  LC_ALL=C.UTF-8)

# rigdock_add_test(NAME <name> SOURCES <files...> [LIBS <libs...>] LABELS <labels...>
#                  [SANITIZE address|thread ...] [ENV <VAR=value...>] [ARGS <args...>]
#                  [TIMEOUT <seconds>] [DEPENDS <targets...>])
# Adds a test executable and registers it with ctest. SANITIZE names the sanitized builds
# that also run it ("address" for address,undefined, "thread" for thread).
function(rigdock_add_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "SOURCES;LIBS;LABELS;SANITIZE;ENV;ARGS;DEPENDS" ${ARGN})
  if(RIGDOCK_SANITIZER)
    if(RIGDOCK_SANITIZER MATCHES "thread")
      set(kind thread)
    else()
      set(kind address)
    endif()
    if(NOT kind IN_LIST T_SANITIZE)
      return()
    endif()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS})
  rigdock_warnings(${T_NAME})
  if(T_DEPENDS)
    add_dependencies(${T_NAME} ${T_DEPENDS})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} ${T_ARGS})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${RIGDOCK_TEST_ENV};${T_ENV}")
  if(RIGDOCK_SANITIZER)
    add_dependencies(sanitized_tests ${T_NAME})
  endif()
endfunction()

# rigdock_add_script_test(NAME <name> COMMAND <cmd...> LABELS <labels...> [ENV ...] [TIMEOUT s] [DEPENDS ...])
# Registers a test that runs a script or an existing program.
function(rigdock_add_script_test)
  cmake_parse_arguments(T "" "NAME;TIMEOUT" "COMMAND;LABELS;ENV;DEPENDS" ${ARGN})
  if(RIGDOCK_SANITIZER)
    return()
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${T_NAME} PROPERTIES
    LABELS "${T_LABELS}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "${RIGDOCK_TEST_ENV};${T_ENV}")
endfunction()
