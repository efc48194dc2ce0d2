; The Windows setup program: a per-machine install of the three programs into Program Files, with
; Start-menu shortcuts, an entry in the list of installed programs, and an uninstaller that removes
; exactly what was installed. "/S" installs and uninstalls without questions.
;
; Built by the Windows build (cmake/WindowsRelease.cmake) with:
;   makensis -DVERSION=X.Y.Z -DPUBLISHER=... -DRELEASE_DIR=DIR -DICON=FILE -DOUTFILE=FILE tarnwell.nsi
; RELEASE_DIR holds the files of the release archive.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
; No file times in the setup program: the same files make the same installer.
SetDateSave off
RequestExecutionLevel admin
ManifestDPIAware true

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define PRODUCT "Tarnwell Manager"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\${PRODUCT}"
!define MENU_FOLDER "$SMPROGRAMS\${PRODUCT}"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
; An update goes where the previous version is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${VERSION}"

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "FileDescription" "${PRODUCT} ${VERSION} Setup"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "See LICENSE.txt"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\tarnwell.exe"
!define MUI_FINISHPAGE_SHOWREADME "$INSTDIR\README.txt"
!define MUI_FINISHPAGE_SHOWREADME_NOTCHECKED
; The pages set the window's subtitle to " " (none shown), which the title would end with: each
; page gives the window its title again.
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowTitle
!insertmacro MUI_PAGE_LICENSE "${RELEASE_DIR}/LICENSE.txt"
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowTitle
!insertmacro MUI_PAGE_DIRECTORY
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowTitle
!insertmacro MUI_PAGE_INSTFILES
!define MUI_PAGE_CUSTOMFUNCTION_SHOW ShowTitle
!insertmacro MUI_PAGE_FINISH
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ShowTitle
!insertmacro MUI_UNPAGE_CONFIRM
!define MUI_PAGE_CUSTOMFUNCTION_SHOW un.ShowTitle
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"
; When the files are done the title is set once more, with the subtitle of that moment.
SubCaption 4 ": Completed"
UninstallSubCaption 2 ": Completed"

Function ShowTitle
    SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^SetupCaption)"
FunctionEnd

Function un.ShowTitle
    SendMessage $HWNDPARENT ${WM_SETTEXT} 0 "STR:$(^UninstallCaption)"
FunctionEnd

Function .onInit
    ${IfNot} ${RunningX64}
        MessageBox MB_ICONSTOP "${PRODUCT} needs 64-bit Windows." /SD IDOK
        Abort
    ${EndIf}
    SetRegView 64
    SetShellVarContext all
FunctionEnd

Function un.onInit
    SetRegView 64
    SetShellVarContext all
FunctionEnd

; Every file by name: the uninstaller removes these and nothing else.
Section "${PRODUCT}" SecProgram
    SectionIn RO
    SetOutPath "$INSTDIR"
    File "${RELEASE_DIR}/tarnwell.exe"
    File "${RELEASE_DIR}/tarnwell-cli.exe"
    File "${RELEASE_DIR}/qtx-printer-sim.exe"
    File "${RELEASE_DIR}/README.txt"
    File "${RELEASE_DIR}/LICENSE.txt"
    File "${RELEASE_DIR}/THIRD-PARTY-NOTICES.txt"
    File "${RELEASE_DIR}/profile.schema.json"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    CreateDirectory "${MENU_FOLDER}"
    CreateShortcut "${MENU_FOLDER}\${PRODUCT}.lnk" "$INSTDIR\tarnwell.exe" "" "$INSTDIR\tarnwell.exe" 0 \
        SW_SHOWNORMAL "" "Set up KESTRAN QTX-K510 and QTX-K512 receipt printers"
    CreateShortcut "${MENU_FOLDER}\Simulated printer.lnk" "$INSTDIR\qtx-printer-sim.exe" "" \
        "$INSTDIR\qtx-printer-sim.exe" 0 SW_SHOWNORMAL "" "A simulated QTX-K512 printer on 127.0.0.1, port 9100"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnwell.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; The section's size in KiB, as the compiler counted the files above.
    SectionGetSize ${SecProgram} $0
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; $INSTDIR is the folder the uninstaller lies in. What the user put there (status files, command
; files, anything else) stays, and the folder with it.
Section "Uninstall"
    Delete "$INSTDIR\tarnwell.exe"
    Delete "$INSTDIR\tarnwell-cli.exe"
    Delete "$INSTDIR\qtx-printer-sim.exe"
    Delete "$INSTDIR\README.txt"
    Delete "$INSTDIR\LICENSE.txt"
    Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
    Delete "$INSTDIR\profile.schema.json"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"

    Delete "${MENU_FOLDER}\${PRODUCT}.lnk"
    Delete "${MENU_FOLDER}\Simulated printer.lnk"
    RMDir "${MENU_FOLDER}"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"

    ; This runs as a copy of the uninstaller in a folder of its own in %TEMP% (~nsuN.tmp), both
    ; removed when the system next starts. The folder is named after the copy, so that it is empty
    ; by its turn: named only before it, the folder stays behind, empty.
    ${If} "$EXEDIR" != "$INSTDIR"
        Delete /REBOOTOK "$EXEPATH"
        RMDir /REBOOTOK "$EXEDIR"
    ${EndIf}
SectionEnd
