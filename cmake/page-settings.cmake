# Writes the page's build-time settings, as the environment of this build gives them, to OUT, but
# only when they differ from what OUT holds: the page is rebuilt exactly when a setting changed.
set(settings "")
foreach(name VITE_VORNTEXT_WEB_SERVICE VITE_VORNTEXT_TRANSLATION_SERVICE)
  string(APPEND settings "${name}=$ENV{${name}}\n")
endforeach()
set(old "")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL settings)
  file(WRITE "${OUT}" "${settings}")
endif()
