# Installs the build into a throwaway prefix and checks that the desktop finds the program: the entry
# in share/applications names the installed binary and an icon the icon theme can resolve.
set(prefix ${BUILD_DIR}/install-test)
file(REMOVE_RECURSE ${prefix})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component Unspecified
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "install failed: ${rc}")
endif()
set(entry ${prefix}/share/applications/com.brelloc.tarnvik.desktop)
foreach(file ${entry} ${prefix}/bin/tarnvik
        ${prefix}/share/icons/hicolor/32x32/apps/com.brelloc.tarnvik.png
        ${prefix}/share/icons/hicolor/128x128/apps/com.brelloc.tarnvik.png
        ${prefix}/share/icons/hicolor/256x256/apps/com.brelloc.tarnvik.png
        ${prefix}/share/icons/hicolor/scalable/apps/com.brelloc.tarnvik.svg)
  if(NOT EXISTS ${file})
    message(FATAL_ERROR "missing after install: ${file}")
  endif()
endforeach()
# The window-test host (the window with a test's CA and loopback routes) is never installed.
file(GLOB_RECURSE test_hosts ${prefix}/*tarnvik-window-test-host*)
if(test_hosts)
  message(FATAL_ERROR "the window-test host was installed: ${test_hosts}")
endif()
file(READ ${entry} text)
foreach(line "Exec=\"${prefix}/bin/tarnvik\" %U" "Icon=com.brelloc.tarnvik" "Type=Application" "Name=Tarnvik")
  string(FIND "${text}" "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${line}:\n${text}")
  endif()
endforeach()
file(REMOVE_RECURSE ${prefix})
