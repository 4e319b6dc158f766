# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads, so that
# std::thread and std::mutex are there). Libraries come from build/windows/deps, built by
# scripts/build-windows-deps; programs built here run on this machine under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_triple x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${_triple}-windres)

if(NOT CORVANE_WINDOWS_DEPS)
  if(DEFINED ENV{CORVANE_WINDOWS_DEPS})
    set(CORVANE_WINDOWS_DEPS $ENV{CORVANE_WINDOWS_DEPS})
  else()
    get_filename_component(CORVANE_WINDOWS_DEPS ${CMAKE_CURRENT_LIST_DIR}/../build/windows/deps
                           ABSOLUTE)
  endif()
endif()
# try_compile projects see the toolchain again; they need the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CORVANE_WINDOWS_DEPS)

set(CMAKE_FIND_ROOT_PATH /usr/${_triple} ${CORVANE_WINDOWS_DEPS})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the cross-built libraries only, never this machine's.
set(ENV{PKG_CONFIG_LIBDIR} ${CORVANE_WINDOWS_DEPS}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Everything static (libstdc++, libgcc, winpthread too): a program runs with no DLL of
# ours beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Build-time tools and tests run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
