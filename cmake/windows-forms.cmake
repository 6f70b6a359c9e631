# The Windows build: the forms that only Windows has (the credential entry in the Credential
# Manager, the login item in the registry) with their Win32 adapters, the host's own command
# handlers over them, and their tests. Nothing of GTK or WebKit: the Windows program itself needs
# a web view backend that is not built here.

set(VORNTEXT_WARNINGS -Wall -Wextra -Wpedantic -Wconversion -Wshadow -Werror)

# GoogleTest from Debian's sources, built with this toolchain.
set(VORNTEXT_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(${VORNTEXT_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# nlohmann/json is header-only: its headers are taken from the build machine through a folder
# that holds nothing else, so that no other header of the machine shadows MinGW's.
find_path(VORNTEXT_JSON_INCLUDE nlohmann/json.hpp PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NOT VORNTEXT_JSON_INCLUDE)
  message(FATAL_ERROR "nlohmann/json.hpp not found (Debian package nlohmann-json3-dev)")
endif()
set(VORNTEXT_JSON_ONLY ${CMAKE_BINARY_DIR}/json-include)
file(MAKE_DIRECTORY ${VORNTEXT_JSON_ONLY})
file(CREATE_LINK ${VORNTEXT_JSON_INCLUDE}/nlohmann ${VORNTEXT_JSON_ONLY}/nlohmann SYMBOLIC)

add_library(vorntext_windows_forms STATIC
  src/runtime/autostart_windows.cpp
  src/runtime/autostart_win32.cpp
  src/runtime/bridge.cpp
  src/shell/commands.cpp
  src/shell/credential_codec.cpp
  src/shell/credential_win32.cpp)
target_include_directories(vorntext_windows_forms PUBLIC ${CMAKE_SOURCE_DIR}/src)
target_include_directories(vorntext_windows_forms SYSTEM PUBLIC ${VORNTEXT_JSON_ONLY})
target_compile_definitions(vorntext_windows_forms PUBLIC UNICODE _UNICODE WIN32_LEAN_AND_MEAN)
target_compile_options(vorntext_windows_forms PRIVATE ${VORNTEXT_WARNINGS})
target_link_libraries(vorntext_windows_forms PUBLIC advapi32)

if(VORNTEXT_BUILD_TESTS)
  # The portable tests of these forms run here as well, next to the tests against the real calls.
  add_executable(vorntext_windows_tests
    tests/host/credential_codec_test.cpp
    tests/host/shell_commands_test.cpp
    tests/windows/autostart_registry_test.cpp
    tests/windows/credential_store_test.cpp)
  target_compile_options(vorntext_windows_tests PRIVATE ${VORNTEXT_WARNINGS})
  target_link_libraries(vorntext_windows_tests PRIVATE vorntext_windows_forms gtest_main)
  # One executable that needs no DLL besides the system's.
  target_link_options(vorntext_windows_tests PRIVATE -static)
endif()
