; The Windows installer: makensis -DPORTABLE=<folder> -DICON=<ico> -DOUTFILE=<file>
; zvontik.nsi, run by scripts/windows.sh, which also writes files.nsh and unfiles.nsh (the
; program's files, without "Music").
; Installs for the current user or, with /AllUsers or the choice on the first page, for
; everyone. The uninstaller removes what was installed and never the "Music" folder,
; which holds the user's melodies and alarm.
; A 64-bit installer for a 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
!define VERSION "1.0.0.0"
!define PRODUCT "Звонтик"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zvontik"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR "Zvontik"
!define MULTIUSER_USE_PROGRAMFILES64
!include MultiUser.nsh
!include MUI2.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MULTIUSER_PAGE_INSTALLMODE
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "FileDescription" "Установка ${PRODUCT}"
VIAddVersionKey /LANG=${LANG_RUSSIAN} "LegalCopyright" "Команда Звонтика"

Function .onInit
    !insertmacro MULTIUSER_INIT
FunctionEnd

Function un.onInit
    !insertmacro MULTIUSER_UNINIT
FunctionEnd

Section "Звонтик"
    SetOutPath "$INSTDIR"
    !include "files.nsh"

    ; The melody and the alarm's files, only where none are yet: a reinstall keeps the
    ; user's alarm.
    SetOutPath "$INSTDIR\Music"
    SetOverwrite off
    File "${PORTABLE}\Music\zvontik.mp3"
    File "${PORTABLE}\Music\00.txt"
    File "${PORTABLE}\Music\01.txt"
    File "${PORTABLE}\Music\02.txt"
    File "${PORTABLE}\Music\Musica.txt"
    SetOverwrite on
    ${If} $MultiUser.InstallMode == "AllUsers"
        ; Every user may set the one alarm (S-1-5-32-545 is the Users group).
        nsExec::Exec 'icacls "$INSTDIR\Music" /grant *S-1-5-32-545:(OI)(CI)M /T'
        Pop $0
    ${EndIf}

    ; The program finds "Music" in the folder it starts in: the shortcut starts it here.
    SetOutPath "$INSTDIR"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zvontik.exe" "" "$INSTDIR\zvontik.exe" 0
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zvontik.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Команда Звонтика"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    !include "unfiles.nsh"
    Delete "$INSTDIR\uninstall.exe"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ; Only when empty: "Music" stays, and with it the folder.
    RMDir "$INSTDIR"
SectionEnd
