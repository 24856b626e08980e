; Tovarin's Windows installer. makensis is given VERSION, STAGE (the folder to install),
; FILES (an include of the generated install/uninstall lists), LICENSE_FILE (the licence page's
; text) and OUTFILE.
; A 64-bit installer for a 64-bit program (and for Wine prefixes without 32-bit support).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"

Name "Tovarin ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Tovarin"
InstallDirRegKey HKLM "Software\Tovarin" "InstallDir"
BrandingText "Tovarin ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey "ProductName" "Tovarin"
VIAddVersionKey "CompanyName" "The Tovarin developers"
VIAddVersionKey "FileDescription" "Tovarin ${VERSION} setup"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "The Tovarin developers; GPL-3.0-or-later"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tovarin"
; "Open with" for tables: an application entry and a file type that each extension lists
; among its other programs, never as its default.
!define APP_KEY "Software\Classes\Applications\Tovarin.exe"
!define PROGID "Tovarin.Table"

!define MUI_ICON "${STAGE}/assets/icon.ico"
!define MUI_UNICON "${STAGE}/assets/icon.ico"
!define MUI_ABORTWARNING
!define MUI_COMPONENTSPAGE_NODESC
; The finish page starts the launcher as the user who runs the installer, not elevated.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Run Tovarin"
!define MUI_FINISHPAGE_RUN_FUNCTION RunTovarin

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

!include "${FILES}"

Function RunTovarin
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\TovarinLauncher.exe"'
FunctionEnd

Section "Tovarin (required)" SecProgram
  SectionIn RO
  SetRegView 64
  ; Start-menu entries for every user of the machine
  SetShellVarContext all
  !insertmacro INSTALL_FILES
  WriteUninstaller "$INSTDIR\uninstall.exe"
  CreateDirectory "$SMPROGRAMS\Tovarin"
  ; a shortcut's "Start in" is the output folder
  SetOutPath "$INSTDIR"
  CreateShortcut "$SMPROGRAMS\Tovarin\Tovarin.lnk" "$INSTDIR\TovarinLauncher.exe" "" "$INSTDIR\TovarinLauncher.exe" 0
  CreateShortcut "$SMPROGRAMS\Tovarin\Tovarin (without the launcher).lnk" "$INSTDIR\Tovarin.exe" "" "$INSTDIR\Tovarin.exe" 0
  CreateShortcut "$SMPROGRAMS\Tovarin\Uninstall Tovarin.lnk" "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Tovarin" "InstallDir" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Tovarin ${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "The Tovarin developers"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Tovarin.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

Section /o "Desktop shortcut" SecDesktop
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  CreateShortcut "$DESKTOP\Tovarin.lnk" "$INSTDIR\TovarinLauncher.exe" "" "$INSTDIR\TovarinLauncher.exe" 0
SectionEnd

Section "Offer Tovarin in $\"Open with$\" for .csv, .xlsx and .xls" SecOpenWith
  SetRegView 64
  WriteRegStr HKLM "${APP_KEY}" "FriendlyAppName" "Tovarin"
  WriteRegStr HKLM "${APP_KEY}\DefaultIcon" "" "$INSTDIR\Tovarin.exe,0"
  WriteRegStr HKLM "${APP_KEY}\shell\open\command" "" '"$INSTDIR\Tovarin.exe" "%1"'
  WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".csv" ""
  WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".xlsx" ""
  WriteRegStr HKLM "${APP_KEY}\SupportedTypes" ".xls" ""
  WriteRegStr HKLM "Software\Classes\${PROGID}" "" "Table for Tovarin"
  WriteRegStr HKLM "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\Tovarin.exe,0"
  WriteRegStr HKLM "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\Tovarin.exe" "%1"'
  ; listed among the programs of each extension; its default program stays as it was
  WriteRegNone HKLM "Software\Classes\.csv\OpenWithProgids" "${PROGID}"
  WriteRegNone HKLM "Software\Classes\.xlsx\OpenWithProgids" "${PROGID}"
  WriteRegNone HKLM "Software\Classes\.xls\OpenWithProgids" "${PROGID}"
  WriteRegStr HKLM "Software\Tovarin" "OpenWith" "1"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Function .onInit
  SetRegView 64
FunctionEnd

; Removes exactly what the installer put there; files the user added stay, and so do their
; folders.
Section "Uninstall"
  SetRegView 64
  SetShellVarContext all
  !insertmacro UNINSTALL_FILES
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\Tovarin\Tovarin.lnk"
  Delete "$SMPROGRAMS\Tovarin\Tovarin (without the launcher).lnk"
  Delete "$SMPROGRAMS\Tovarin\Uninstall Tovarin.lnk"
  RMDir "$SMPROGRAMS\Tovarin"
  Delete "$DESKTOP\Tovarin.lnk"
  DeleteRegKey HKLM "${APP_KEY}"
  DeleteRegKey HKLM "Software\Classes\${PROGID}"
  DeleteRegValue HKLM "Software\Classes\.csv\OpenWithProgids" "${PROGID}"
  DeleteRegValue HKLM "Software\Classes\.xlsx\OpenWithProgids" "${PROGID}"
  DeleteRegValue HKLM "Software\Classes\.xls\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKLM "Software\Classes\.csv\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\.xlsx\OpenWithProgids"
  DeleteRegKey /ifempty HKLM "Software\Classes\.xls\OpenWithProgids"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  DeleteRegKey HKLM "Software\Tovarin"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
