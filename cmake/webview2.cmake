# The WebView2 SDK's header, from the Windows dependency prefix (scripts/fetch-webview2-sdk),
# made usable with mingw-w64 in the build tree:
# - EventToken.h, which WebView2.h includes, is spelt eventtoken.h in mingw-w64;
# - __uuidof needs each interface's IID declared with __CRT_UUID_DECL, read here from the
#   MIDL_INTERFACE lines of the header.
# Defines the interface target corvane_webview2_sdk and CORVANE_WEBVIEW2_LOADER (the DLL).
# Cached: a later regeneration from the build tool may not have CORVANE_WINDOWS_DEPS.
set(CORVANE_WEBVIEW2_SDK ${CORVANE_WINDOWS_DEPS}/webview2 CACHE PATH "The WebView2 SDK's folder")
set(_sdk ${CORVANE_WEBVIEW2_SDK})
if(NOT EXISTS ${_sdk}/include/WebView2.h)
  message(FATAL_ERROR "No WebView2 SDK in ${_sdk}: run scripts/build-windows-deps")
endif()
set(CORVANE_WEBVIEW2_LOADER ${_sdk}/x64/WebView2Loader.dll CACHE INTERNAL "")
set(_out ${CMAKE_BINARY_DIR}/webview2-sdk)
file(WRITE ${_out}/EventToken.h.new "#include <eventtoken.h>\n")
file(READ ${_sdk}/include/WebView2.h _header)
string(REGEX MATCHALL "MIDL_INTERFACE\\(\"[0-9a-fA-F-]+\"\\)[\r\n ]+[A-Za-z0-9_]+" _decls "${_header}")
set(_uuids "// Made by cmake/webview2.cmake from WebView2.h.\n#pragma once\n#include \"WebView2.h\"\n")
foreach(_decl ${_decls})
  string(REGEX REPLACE "MIDL_INTERFACE\\(\"([0-9a-fA-F-]+)\"\\)[\r\n ]+([A-Za-z0-9_]+)" "\\1;\\2"
    _pair "${_decl}")
  list(GET _pair 0 _g)
  list(GET _pair 1 _name)
  string(SUBSTRING ${_g} 0 8 _l)
  string(SUBSTRING ${_g} 9 4 _w1)
  string(SUBSTRING ${_g} 14 4 _w2)
  set(_bytes "")
  foreach(_at 19 21 24 26 28 30 32 34)
    string(SUBSTRING ${_g} ${_at} 2 _b)
    string(APPEND _bytes ", 0x${_b}")
  endforeach()
  string(APPEND _uuids "__CRT_UUID_DECL(${_name}, 0x${_l}, 0x${_w1}, 0x${_w2}${_bytes})\n")
endforeach()
file(WRITE ${_out}/webview2_uuids.h.new "${_uuids}")
# Rewritten only when changed, so that a new configure rebuilds nothing.
foreach(_file EventToken.h webview2_uuids.h)
  file(COPY_FILE ${_out}/${_file}.new ${_out}/${_file} ONLY_IF_DIFFERENT)
endforeach()
add_library(corvane_webview2_sdk INTERFACE)
target_include_directories(corvane_webview2_sdk SYSTEM INTERFACE ${_out} ${_sdk}/include)
