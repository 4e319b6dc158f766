; The Windows installer: a per-user install (no elevation) into
; %LOCALAPPDATA%\Programs\Corvane with a Start-menu shortcut, the corvane: scheme and an
; entry in the user's installed programs.
;
; Built by packaging/windows/build-installers with makensis:
;   makensis -DVERSION=0.1.0 -DAPP_ID=com.corvane.Corvane -DEXE=corvane.exe
;            -DLOADER=WebView2Loader.dll -DOUTFILE=Corvane-0.1.0-installer.exe corvane.nsi
;
; Command line, besides NSIS's own /S (silent) and /D=<folder>:
;   /P        passive: progress only, no questions
;   /UPDATE   an update of an installed client: into its folder, once it has ended
;   /R        start the client when done
;   /ARGS ... the rest of the command line, as it stands, is the client's arguments
; The client's updater starts it as: /P /UPDATE /R /ARGS "corvane://inbox".
; 64-bit, as the client is (and Wine runs 64-bit programs only, without its 32-bit part).
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma

!include LogicLib.nsh
!include FileFunc.nsh
!include StrFunc.nsh
${StrStr}

!define PRODUCT "Corvane"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${APP_ID}"
!define SCHEME_KEY "Software\Classes\corvane"
; The Evergreen WebView2 Runtime's client id (Microsoft's distribution guide).
!define WEBVIEW2_CLIENT "Microsoft\EdgeUpdate\Clients\{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}"
!define WEBVIEW2_URL "https://developer.microsoft.com/microsoft-edge/webview2/"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\${PRODUCT}"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"
VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PRODUCT}"
VIAddVersionKey "FileDescription" "${PRODUCT} installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "${PRODUCT}"

Var Passive
Var Update
Var Relaunch
Var RelaunchArgs

Page directory SkipPageWhenQuiet
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Function .onInit
  ${GetParameters} $0
  ; The arguments are quoted by the Windows rules, so they are passed on untouched: all
  ; that follows the first "/ARGS". The switches are read only before it, so that an
  ; argument such as "corvane://room" is never taken for one.
  ${StrStr} $1 $0 "/ARGS"
  ${If} $1 != ""
    StrLen $2 $0
    StrLen $3 $1
    IntOp $2 $2 - $3
    StrCpy $0 $0 $2
    StrCpy $RelaunchArgs $1 "" 5
    ; One separating space; the arguments' own text stays as it is.
    StrCpy $2 $RelaunchArgs 1
    ${If} $2 == " "
      StrCpy $RelaunchArgs $RelaunchArgs "" 1
    ${EndIf}
  ${EndIf}
  ClearErrors
  ${GetOptions} "$0 " "/P " $1
  ${IfNot} ${Errors}
    StrCpy $Passive 1
    SetAutoClose true
  ${EndIf}
  ClearErrors
  ${GetOptions} "$0 " "/UPDATE " $1
  ${IfNot} ${Errors}
    StrCpy $Update 1
  ${EndIf}
  ClearErrors
  ${GetOptions} "$0 " "/R " $1
  ${IfNot} ${Errors}
    StrCpy $Relaunch 1
  ${EndIf}
FunctionEnd

Function SkipPageWhenQuiet
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Abort
  ${EndIf}
FunctionEnd

; The client ends itself right after it starts an update; its program file can be
; replaced once it has.
Function WaitForClientToEnd
  StrCpy $1 0
  ${DoWhile} ${FileExists} "$INSTDIR\corvane.exe"
    ClearErrors
    FileOpen $0 "$INSTDIR\corvane.exe" a
    ${IfNot} ${Errors}
      FileClose $0
      ${Break}
    ${EndIf}
    IntOp $1 $1 + 1
    ${If} $1 > 100
      ${Break}
    ${EndIf}
    Sleep 100
  ${Loop}
FunctionEnd

; The Start-menu shortcut carries the application's AppUserModelID, which Windows needs
; to show its toasts: IPropertyStore on the shell link, PKEY_AppUserModel_ID.
Function SetShortcutAppId
  Exch $0 ; the shortcut
  Push $1
  Push $2
  Push $3
  Push $4
  Push $5
  Push $6
  Push $7
  ; CLSID_ShellLink, IID_IShellLinkW
  System::Call 'ole32::CoCreateInstance(g "{00021401-0000-0000-C000-000000000046}", p 0, \
    i 1, g "{000214F9-0000-0000-C000-000000000046}", *p .r1) i .r7'
  ${If} $7 = 0
    ; IPersistFile::Load (STGM_READWRITE)
    System::Call '$1->0(g "{0000010b-0000-0000-C000-000000000046}", *p .r2) i .r7'
    ${If} $7 = 0
      System::Call '$2->5(w r0, i 2) i .r7'
      ; IPropertyStore::SetValue, Commit
      System::Call '$1->0(g "{886d8eeb-8cf2-4446-8d02-cdba1dbdcf99}", *p .r3) i .r7'
      ${If} $7 = 0
        System::Call '*(g "{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}", i 5) p .r4'
        System::Call '*(&w256 "${APP_ID}") p .r6'
        ; PROPVARIANT: VT_LPWSTR (31), three reserved words, the string
        System::Call '*(&i2 31, &i2 0, &i2 0, &i2 0, p r6, p 0) p .r5'
        System::Call '$3->6(p r4, p r5) i .r7'
        System::Call '$3->7() i .r7'
        System::Call '$3->2()'
        System::Free $4
        System::Free $5
        System::Free $6
        ; IPersistFile::Save to the file it loaded
        System::Call '$2->6(p 0, i 1) i .r7'
      ${EndIf}
      System::Call '$2->2()'
    ${EndIf}
    System::Call '$1->2()'
  ${EndIf}
  Pop $7
  Pop $6
  Pop $5
  Pop $4
  Pop $3
  Pop $2
  Pop $1
  Pop $0
FunctionEnd

; Said only to a user who installs by hand: an update goes on without asking, and the
; client says the same when it starts.
Function CheckWebView2
  ${If} $Passive == 1
  ${OrIf} $Update == 1
    Return
  ${EndIf}
  ReadRegStr $0 HKLM "SOFTWARE\WOW6432Node\${WEBVIEW2_CLIENT}" "pv"
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    ReadRegStr $0 HKCU "Software\${WEBVIEW2_CLIENT}" "pv"
  ${EndIf}
  ${If} $0 == ""
  ${OrIf} $0 == "0.0.0.0"
    MessageBox MB_ICONINFORMATION "${PRODUCT} shows its pages with the Microsoft Edge WebView2 \
      Runtime, which is not installed. Get it from ${WEBVIEW2_URL}" /SD IDOK
  ${EndIf}
FunctionEnd

Section "Install"
  ${If} $Update == 1
    Call WaitForClientToEnd
  ${EndIf}
  SetOutPath "$INSTDIR"
  File "/oname=corvane.exe" "${EXE}"
  File "/oname=WebView2Loader.dll" "${LOADER}"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\corvane.exe"
  Push "$SMPROGRAMS\${PRODUCT}.lnk"
  Call SetShortcutAppId

  WriteRegStr HKCU "${SCHEME_KEY}" "" "URL:${PRODUCT} link"
  WriteRegStr HKCU "${SCHEME_KEY}" "URL Protocol" ""
  WriteRegStr HKCU "${SCHEME_KEY}\DefaultIcon" "" '"$INSTDIR\corvane.exe",0'
  WriteRegStr HKCU "${SCHEME_KEY}\shell\open\command" "" '"$INSTDIR\corvane.exe" "%1"'

  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" '"$INSTDIR\corvane.exe",0'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  Call CheckWebView2
  ${If} $Relaunch == 1
    Exec '"$INSTDIR\corvane.exe" $RelaunchArgs'
  ${EndIf}
SectionEnd

Section "Uninstall"
  Delete "$INSTDIR\corvane.exe"
  Delete "$INSTDIR\WebView2Loader.dll"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  DeleteRegKey HKCU "${SCHEME_KEY}"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  ; The user's settings stay unless the user asks otherwise.
  MessageBox MB_YESNO|MB_DEFBUTTON2 "Also remove your ${PRODUCT} settings?" /SD IDNO IDNO keep
  RMDir /r "$APPDATA\${APP_ID}"
  keep:
SectionEnd
