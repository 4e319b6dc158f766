# The Windows installers of a program, built and signed on Linux: the NSIS installer
# (makensis) and the Windows Installer package (wixl) from packaging/windows, the program
# and both installers with an Authenticode signature (osslsigncode).
find_program(CORVANE_MAKENSIS makensis REQUIRED)
find_program(CORVANE_WIXL wixl REQUIRED)
find_program(CORVANE_OSSLSIGNCODE osslsigncode REQUIRED)

# A release is signed with the maker's certificate; without one the build makes a test
# certificate authority and a code-signing certificate of its own.
set(CORVANE_SIGNING_CERT "" CACHE FILEPATH "Authenticode certificate (PEM) of Windows releases")
set(CORVANE_SIGNING_KEY "" CACHE FILEPATH "Its private key (PEM)")
if(CORVANE_SIGNING_CERT STREQUAL "")
  set(CORVANE_SIGNING_DIR ${CMAKE_BINARY_DIR}/signing)
  if(NOT EXISTS ${CORVANE_SIGNING_DIR}/sign.pem)
    execute_process(COMMAND ${CMAKE_SOURCE_DIR}/scripts/make-signing-cert ${CORVANE_SIGNING_DIR}
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
  set(CORVANE_SIGNING_CERT ${CORVANE_SIGNING_DIR}/sign.pem)
  set(CORVANE_SIGNING_KEY ${CORVANE_SIGNING_DIR}/sign.key)
endif()

# Makes, in out_dir, corvane.exe (`program`, signed) and Corvane-<version>-installer.exe
# and .msi holding it and WebView2Loader.dll (signed), and a target `name` that builds
# them (with every build when ALL follows).
function(corvane_add_installers name program out_dir)
  set(exe ${out_dir}/corvane.exe)
  set(base ${out_dir}/Corvane-${PROJECT_VERSION}-installer)
  set(nsi ${CMAKE_SOURCE_DIR}/packaging/windows/corvane.nsi)
  set(wxs ${CMAKE_SOURCE_DIR}/packaging/windows/corvane.wxs)
  set(sign ${CORVANE_OSSLSIGNCODE} sign -certs ${CORVANE_SIGNING_CERT} -key ${CORVANE_SIGNING_KEY}
      -n Corvane -h sha256)
  add_custom_command(OUTPUT ${exe} ${base}.exe ${base}.msi
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CMAKE_COMMAND} -E rm -f ${exe} ${base}.exe ${base}.msi
    COMMAND ${sign} -in $<TARGET_FILE:${program}> -out ${exe}
    COMMAND ${CORVANE_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DAPP_ID=${CORVANE_APP_ID}
      -DEXE=${exe} -DLOADER=${CORVANE_WEBVIEW2_LOADER} -DOUTFILE=${base}.unsigned.exe ${nsi}
    COMMAND ${sign} -in ${base}.unsigned.exe -out ${base}.exe
    # wixl reads sources relative to its working folder only.
    COMMAND ${CMAKE_COMMAND} -E copy ${CORVANE_WEBVIEW2_LOADER} ${out_dir}/WebView2Loader.dll
    COMMAND ${CORVANE_WIXL} -a x64 -D Version=${PROJECT_VERSION} -D AppId=${CORVANE_APP_ID}
      -D Exe=corvane.exe -D Loader=WebView2Loader.dll -o ${base}.unsigned.msi ${wxs}
    COMMAND ${sign} -in ${base}.unsigned.msi -out ${base}.msi
    COMMAND ${CMAKE_COMMAND} -E rm ${base}.unsigned.exe ${base}.unsigned.msi
    WORKING_DIRECTORY ${out_dir}
    DEPENDS ${program} ${nsi} ${wxs} ${CORVANE_WEBVIEW2_LOADER}
    COMMENT "Windows installers of ${program} in ${out_dir}"
    VERBATIM)
  add_custom_target(${name} ${ARGN} DEPENDS ${exe} ${base}.exe ${base}.msi)
endfunction()
