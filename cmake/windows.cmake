# The Windows build: the folders it leaves out, and why; README.md ("The Windows
# build") lists everything it does not build. The rest is built by the `windows` preset
# and its tests pass under Wine (`make test-windows`).
set(CORVANE_NOT_ON_WINDOWS
  # The Linux backend (GTK 3 + WebKitGTK) and its loader; Windows is to get a Win32 +
  # WebView2 backend, which cannot be built or run here.
  shell/gtk
  # ...and so the client's executable (app/CMakeLists.txt); its start-up logic and the
  # facilities are built and tested on the headless runtime.
  # The substitute service is a Linux test peer (cpp-httplib, OpenSSL, fork).
  tools/demo_service
  # Drive the real client in the GTK backend under Xvfb and a session bus.
  tests/e2e/app
  tests/e2e/assets
  tests/e2e/bridge
  tests/e2e/instance
  tests/e2e/policy
  tests/e2e/tray
  # Compares our parser with Node.js's URL; the peer is a Linux program.
  tests/interop/url)

# Windows-only: the Windows platform code and its tests under Wine.
set(CORVANE_ONLY_ON_WINDOWS
  shell/windows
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
  if(NOT _corvane_dir IN_LIST _corvane_skip)
    add_subdirectory(${dir})
  endif()
endmacro()
