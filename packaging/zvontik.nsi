; The Windows installer: makensis -DPORTABLE=<folder> -DICON=<ico> -DOUTFILE=<file>
; zvontik.nsi, run by scripts/windows.sh, which also writes files.nsh and unfiles.nsh (the
; program's files, without "Music").
; Installs for the current user or, with /AllUsers or the choice on the first page, for
; everyone. The uninstaller removes what was installed and never the "Music" folder,
; which holds the user's melodies and alarm.
; The clock starts at sign-in unless the box on the first page is cleared or, for a silent
; install, /NoAutostart is given: a shortcut in the Startup folder of the install's user,
; or of all users.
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
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define AUTOSTART_TEXT "Запускать часы при входе в систему"

; 1 when the clock is to start at sign-in.
Var Autostart
Var AutostartBox

; The box goes on the install-mode page; a user who may install only for himself never
; sees that page, and gets a page of its own with the box instead.
!define MULTIUSER_PAGE_CUSTOMFUNCTION_SHOW AutostartOnModePage
!define MULTIUSER_PAGE_CUSTOMFUNCTION_LEAVE AutostartLeave
!insertmacro MULTIUSER_PAGE_INSTALLMODE
Page custom AutostartPage AutostartLeave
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
    StrCpy $Autostart 1
    ${GetParameters} $0
    ClearErrors
    ; GetOptions compares case-insensitively.
    ${GetOptions} $0 "/NoAutostart" $1
    ${IfNot} ${Errors}
        StrCpy $Autostart 0
    ${EndIf}
FunctionEnd

Function AutostartBox
    ${NSD_CreateCheckbox} 0 -20u 100% 12u "${AUTOSTART_TEXT}"
    Pop $AutostartBox
    ${If} $Autostart == 1
        ${NSD_Check} $AutostartBox
    ${EndIf}
FunctionEnd

Function AutostartOnModePage
    Call AutostartBox
FunctionEnd

Function AutostartPage
    ${If} $MultiUser.Privileges == "Power"
    ${OrIf} $MultiUser.Privileges == "Admin"
        Abort
    ${EndIf}
    !insertmacro MUI_HEADER_TEXT "Запуск" "Когда запускать часы"
    nsDialogs::Create 1018
    Pop $0
    Call AutostartBox
    nsDialogs::Show
FunctionEnd

Function AutostartLeave
    ${NSD_GetState} $AutostartBox $0
    ${If} $0 == ${BST_CHECKED}
        StrCpy $Autostart 1
    ${Else}
        StrCpy $Autostart 0
    ${EndIf}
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
    ; At sign-in, started the same way (a bare Run value would start it elsewhere). The
    ; Startup folder is the install mode's: this user's or every user's.
    ${If} $Autostart == 1
        CreateShortCut "$SMSTARTUP\${PRODUCT}.lnk" "$INSTDIR\zvontik.exe" "" "$INSTDIR\zvontik.exe" 0
    ${Else}
        Delete "$SMSTARTUP\${PRODUCT}.lnk"
    ${EndIf}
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
    Delete "$SMSTARTUP\${PRODUCT}.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ; Only when empty: "Music" stays, and with it the folder.
    RMDir "$INSTDIR"
SectionEnd
