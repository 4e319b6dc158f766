# The desktop entry through which the system starts the client for corvane: links.
# Desktop Entry 1.5's SingleMainWindow goes in only where this system's validator knows
# the key (Debian 12's desktop-file-validate 0.26 refuses the file for it); GNOME reads
# X-GNOME-SingleWindow, its older form, everywhere.
find_program(CORVANE_DESKTOP_FILE_VALIDATE desktop-file-validate)
set(CORVANE_DESKTOP_SINGLE_MAIN_WINDOW "")
if(CORVANE_DESKTOP_FILE_VALIDATE)
  set(_probe ${CMAKE_BINARY_DIR}/packaging/single-main-window-probe.desktop)
  file(WRITE ${_probe}
       "[Desktop Entry]\nType=Application\nName=Probe\nExec=true\nSingleMainWindow=true\n")
  execute_process(COMMAND ${CORVANE_DESKTOP_FILE_VALIDATE} ${_probe}
                  RESULT_VARIABLE _rc OUTPUT_VARIABLE _out ERROR_VARIABLE _out)
  if(_rc EQUAL 0 AND NOT _out MATCHES "SingleMainWindow")
    set(CORVANE_DESKTOP_SINGLE_MAIN_WINDOW "SingleMainWindow=true\n")
  endif()
endif()
# The launcher's path goes in when the entry is installed (cmake/install-desktop-entry.cmake).
configure_file(${CMAKE_CURRENT_LIST_DIR}/../app/corvane.desktop.in
               ${CMAKE_BINARY_DIR}/packaging/${CORVANE_APP_ID}.desktop.in @ONLY)
install(CODE "set(CORVANE_DESKTOP_TEMPLATE \"${CMAKE_BINARY_DIR}/packaging/${CORVANE_APP_ID}.desktop.in\")
  set(CORVANE_DESKTOP_FILE \"${CORVANE_APP_ID}.desktop\")
  include(\"${CMAKE_CURRENT_LIST_DIR}/install-desktop-entry.cmake\")")
