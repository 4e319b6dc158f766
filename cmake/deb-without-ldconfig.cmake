# Run by cpack after it has built the Debian package (CPACK_POST_BUILD_SCRIPTS).
# CPack's DEB generator adds a postinst and a postrm that run ldconfig for any library
# under /usr/lib, also for the private ones in /usr/lib/corvane/, which the dynamic
# linker never searches (lintian: maintscript-calls-ldconfig). The package needs no
# maintainer script: dpkg's triggers refresh the desktop, MIME and icon caches.
foreach(_deb IN LISTS CPACK_PACKAGE_FILES)
  set(_tree ${CPACK_TOPLEVEL_DIRECTORY}/without-ldconfig)
  file(REMOVE_RECURSE ${_tree})
  execute_process(COMMAND dpkg-deb -R ${_deb} ${_tree} COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE ${_tree}/DEBIAN/postinst ${_tree}/DEBIAN/postrm)
  execute_process(COMMAND dpkg-deb --root-owner-group -b ${_tree} ${_deb}
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE ${_tree})
endforeach()
