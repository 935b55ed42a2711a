; The Windows installer: Arcavo6, Arcavo5 and arcavo-cli with what they load,
; in Program Files\Arcavo, with Start-menu entries and an uninstaller.
; scripts/windows.sh compiles it with Debian's makensis, defining
;   VERSION   the program's version (1.1.0.0)
;   STAGE     the folder holding the files to install, as the zip holds them
;   FILES     an include naming each of those files for the uninstaller
;   OUTFILE   the installer to write
; The uninstaller removes exactly the files the installer wrote, and a
; folder only when it is left empty: a data file the user keeps beside the
; program, and the base folder C:\Documenti\ with its Custa.dla, stay.
; A 64-bit installer for 64-bit programs: it runs where they run, and
; writes into the 64-bit Program Files and registry without redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Arcavo"

Name "Arcavo"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Arcavo"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
VIProductVersion "${VERSION}"
VIAddVersionKey /LANG=1040 "ProductName" "Arcavo"
VIAddVersionKey /LANG=1040 "FileDescription" "Installazione di Arcavo"
VIAddVersionKey /LANG=1040 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1040 "LegalCopyright" "Kelmor"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}\LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Italian"

Section "Arcavo"
    SetShellVarContext all
    SetOutPath "$INSTDIR"
    File /r "${STAGE}\*.*"
    WriteUninstaller "$INSTDIR\Disinstalla.exe"

    ; The programs start in their own folder (the shortcuts' working folder
    ; is the output folder), where a data file kept beside them is found
    ; first; otherwise they look in C:\Documenti\.
    SetOutPath "$INSTDIR"
    CreateDirectory "$SMPROGRAMS\Arcavo"
    CreateShortCut "$SMPROGRAMS\Arcavo\Arcavo6.lnk" "$INSTDIR\Arcavo6.exe" "" "$INSTDIR\Arcavo6.exe" 0
    CreateShortCut "$SMPROGRAMS\Arcavo\Arcavo5.lnk" "$INSTDIR\Arcavo5.exe" "" "$INSTDIR\Arcavo5.exe" 0
    CreateShortCut "$SMPROGRAMS\Arcavo\Guida di Arcavo.lnk" "$INSTDIR\guida\guida.html"
    CreateShortCut "$SMPROGRAMS\Arcavo\Disinstalla Arcavo.lnk" "$INSTDIR\Disinstalla.exe"

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Arcavo"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Kelmor"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Arcavo6.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Disinstalla.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Disinstalla.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetShellVarContext all
    ; Never RMDir /r: the folder may hold the user's own Custa.dla and pictures.
    !include "${FILES}"
    Delete "$INSTDIR\Disinstalla.exe"
    RMDir "$INSTDIR"

    Delete "$SMPROGRAMS\Arcavo\Arcavo6.lnk"
    Delete "$SMPROGRAMS\Arcavo\Arcavo5.lnk"
    Delete "$SMPROGRAMS\Arcavo\Guida di Arcavo.lnk"
    Delete "$SMPROGRAMS\Arcavo\Disinstalla Arcavo.lnk"
    RMDir "$SMPROGRAMS\Arcavo"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
