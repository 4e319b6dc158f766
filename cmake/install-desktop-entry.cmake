# Run by `cmake --install` (and so by `make install` and cpack): writes the desktop
# entry with the launcher's installed path in its Exec line. A bare "corvane" would be
# looked up on the session's PATH, which often lacks a ~/.local prefix's bin/ (Debian
# adds it only at the next login once the folder exists); the menu entry and
# corvane: links would then start nothing. The package's entry names /usr/bin/corvane.
# Expects CORVANE_DESKTOP_TEMPLATE (the entry with ${CORVANE_DESKTOP_EXEC} in it) and
# CORVANE_DESKTOP_FILE (its installed name).
set(_launcher "${CMAKE_INSTALL_PREFIX}/bin/corvane")
# https://specifications.freedesktop.org/desktop-entry-spec/latest/exec-variables.html:
# an argument with a reserved character goes in double quotes, with '"', '`', '$' and
# '\' escaped by a backslash; the string escapes then double every backslash, and '%'
# is written "%%".
set(CORVANE_DESKTOP_EXEC "${_launcher}")
if(_launcher MATCHES "[] \t\n\"'\\><~|&;$*?#()`[]")
  string(REPLACE "\\" "\\\\" _quoted "${_launcher}")
  string(REPLACE "\"" "\\\"" _quoted "${_quoted}")
  string(REPLACE "`" "\\`" _quoted "${_quoted}")
  string(REPLACE "$" "\\$" _quoted "${_quoted}")
  string(REPLACE "\\" "\\\\" _quoted "${_quoted}")
  set(CORVANE_DESKTOP_EXEC "\"${_quoted}\"")
endif()
string(REPLACE "%" "%%" CORVANE_DESKTOP_EXEC "${CORVANE_DESKTOP_EXEC}")

get_filename_component(_staging "${CORVANE_DESKTOP_TEMPLATE}" DIRECTORY)
configure_file("${CORVANE_DESKTOP_TEMPLATE}" "${_staging}/install/${CORVANE_DESKTOP_FILE}")
file(INSTALL "${_staging}/install/${CORVANE_DESKTOP_FILE}"
     DESTINATION "${CMAKE_INSTALL_PREFIX}/share/applications")
