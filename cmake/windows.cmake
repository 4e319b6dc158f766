# The Windows build: the folders it leaves out (each with what is below it), and why;
# README.md ("The Windows build") lists everything it does not build. The rest is built by the `windows` preset
# and its tests pass under Wine (`make test-windows`).
set(CORVANE_NOT_ON_WINDOWS
  # The Linux backend (GTK 3 + WebKitGTK) and its loader; Windows has its own
  # (shell/windows).
  shell/gtk
  # The substitute service is a Linux test peer (cpp-httplib, OpenSSL, fork).
  tools/demo_service
  # The release tool signs releases on a maintainer's Linux machine (POSIX time calls).
  tools/release
  # Drive the real client in the GTK backend under Xvfb and a session bus (all but
  # tests/e2e/windows, below).
  tests/e2e
  # Tests of the POSIX child-process helper of the Linux tests, and of the window state
  # with Linux's file watching (inotify).
  tests/unit/support
  tests/integration/state
  # The updater against a local HTTPS release server, a Linux test peer.
  tests/integration/update
  # Peers that are Linux programs: Node.js's URL, the minisign tool.
  tests/interop)

# Windows-only: the Windows platform code and its tests under Wine; these are built
# on Windows even inside a folder left out above.
set(CORVANE_ONLY_ON_WINDOWS
  shell/windows
  tests/e2e/windows
  tests/integration/webview2
  tests/integration/windows
  tests/unit/windows)

if(WIN32)
  # Wide-character Win32 functions only; no min/max macros over std::min and std::max.
  add_compile_definitions(UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  # Test programs are listed when ctest runs, not after each link: every listing starts
  # Wine, which the build need not wait for.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()

# add_subdirectory, for the folders that the platform being built for has.
macro(corvane_add_subdirectory dir)
  get_filename_component(_corvane_dir ${dir} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(RELATIVE_PATH _corvane_dir ${CMAKE_SOURCE_DIR} ${_corvane_dir})
  if(WIN32)
    set(_corvane_skip ${CORVANE_NOT_ON_WINDOWS})
  else()
    set(_corvane_skip ${CORVANE_ONLY_ON_WINDOWS})
  endif()
  set(_corvane_add TRUE)
  foreach(_corvane_left_out ${_corvane_skip})
    if(_corvane_dir STREQUAL _corvane_left_out OR _corvane_dir MATCHES "^${_corvane_left_out}/")
      set(_corvane_add FALSE)
    endif()
  endforeach()
  if(WIN32 AND _corvane_dir IN_LIST CORVANE_ONLY_ON_WINDOWS)
    set(_corvane_add TRUE)
  endif()
  if(_corvane_add)
    add_subdirectory(${dir})
  endif()
endmacro()
