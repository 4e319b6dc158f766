# The Windows installers of a program, built on Linux: the NSIS installer (makensis) and
# the Windows Installer package (wixl), from packaging/windows.
find_program(CORVANE_MAKENSIS makensis REQUIRED)
find_program(CORVANE_WIXL wixl REQUIRED)

# Makes ${out_dir}/Corvane-<version>-installer.exe and .msi holding `program` as
# corvane.exe, and a target `name` that builds both.
function(corvane_add_installers name program out_dir)
  set(base ${out_dir}/Corvane-${PROJECT_VERSION}-installer)
  set(nsi ${CMAKE_SOURCE_DIR}/packaging/windows/corvane.nsi)
  set(wxs ${CMAKE_SOURCE_DIR}/packaging/windows/corvane.wxs)
  # wixl reads sources relative to its working folder only.
  add_custom_command(OUTPUT ${base}.exe ${base}.msi
    COMMAND ${CMAKE_COMMAND} -E make_directory ${out_dir}
    COMMAND ${CORVANE_MAKENSIS} -V2 -DVERSION=${PROJECT_VERSION} -DAPP_ID=${CORVANE_APP_ID}
      -DEXE=$<TARGET_FILE:${program}> -DOUTFILE=${base}.exe ${nsi}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${program}> ${out_dir}/corvane.exe
    COMMAND ${CORVANE_WIXL} -a x64 -D Version=${PROJECT_VERSION} -D AppId=${CORVANE_APP_ID}
      -D Exe=corvane.exe -o ${base}.msi ${wxs}
    COMMAND ${CMAKE_COMMAND} -E rm ${out_dir}/corvane.exe
    WORKING_DIRECTORY ${out_dir}
    DEPENDS ${program} ${nsi} ${wxs}
    COMMENT "Windows installers of ${program} in ${out_dir}"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${base}.exe ${base}.msi)
endfunction()
