; The Windows installer: makensis -DPORTABLE=<folder> -DICON=<ico> -DOUTFILE=<file>
; zvontik.nsi, run by scripts/windows.sh, which also writes files.nsh and unfiles.nsh (the
; program's files, without "Music").
; Installs for the current user or, with /AllUsers or the choice on the first page, for
; everyone. The uninstaller removes what was installed and never the "Music" folder,
; which holds the user's melodies and alarm.
; The clock starts at sign-in unless the box on the first page is cleared or, for a silent
; install, /NoAutostart is given: a shortcut in the Startup folder of the install's user,
; or of all users.
; Both see a running clock (its single-instance mutex): interactive, they ask the user to
; close it; silent (/S), they end with exit code 2 and a line on the standard error. So do
; the other refusals below: a silent run never reports success with files left or mixed.
; A second install finds the earlier one through its uninstall key and goes over it, its
; "Music" kept; /D= is honoured. A non-empty folder that isn't an earlier install is never
; installed into: the directory page offers a folder of the program's own in it, a silent
; run is refused. The uninstaller belongs to the kind of install (this user's or everyone's)
; whose key names its folder, and removes only the files its installer recorded, unchanged
; since (size and time).
; A 64-bit installer for a 64-bit program (and Wine without its 32-bit half runs it).
Target amd64-unicode
!define VERSION "1.0.0.0"
!define PRODUCT "Звонтик"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Zvontik"
; What the installer put in the folder: relative path -> "size:time".
!define FILES_KEY "${UNINSTALL_KEY}\Files"
; The clock holds it while it runs (SingleInstance).
!define CLOCK_MUTEX "Local\org.example.Zvontik"
; A refused or cancelled run.
!define REFUSED 2

Name "${PRODUCT}"
OutFile "${OUTFILE}"
SetCompressor /SOLID lzma
; A file that can't be written is retried or the install given up: never skipped, which
; would leave a mix of old and new files behind a success.
AllowSkipFiles off

!define MULTIUSER_EXECUTIONLEVEL Highest
!define MULTIUSER_MUI
!define MULTIUSER_INSTALLMODE_COMMANDLINE
!define MULTIUSER_INSTALLMODE_DEFAULT_CURRENTUSER
!define MULTIUSER_INSTALLMODE_INSTDIR "Zvontik"
!define MULTIUSER_USE_PROGRAMFILES64
; An earlier install's kind is the default one.
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_KEY "${UNINSTALL_KEY}"
!define MULTIUSER_INSTALLMODE_DEFAULT_REGISTRY_VALUENAME "DisplayIcon"
; Called whenever the kind is set: it replaces the folder, so /D= and the earlier install
; are put back there.
!define MULTIUSER_INSTALLMODE_FUNCTION ModeChosen
!include MultiUser.nsh
!include MUI2.nsh
!include FileFunc.nsh

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define AUTOSTART_TEXT "Запускать часы при входе в систему"

; 1 when the clock is to start at sign-in.
Var Autostart
Var AutostartBox
; The folder given with /D=, or "".
Var CommandDir
; The folder of the earlier install of the chosen kind, or "".
Var Earlier
; 1 when a file of ours could not be removed.
Var Left
; 1 when the install recorded no files (an installer from before the records).
Var Legacy

; The box goes on the install-mode page; a user who may install only for himself never
; sees that page, and gets a page of its own with the box instead.
!define MULTIUSER_PAGE_CUSTOMFUNCTION_SHOW AutostartOnModePage
!define MULTIUSER_PAGE_CUSTOMFUNCTION_LEAVE AutostartLeave
!insertmacro MULTIUSER_PAGE_INSTALLMODE
Page custom AutostartPage AutostartLeave
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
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

!define CLOCK_RUNNING_TEXT "Часы «Звонтик» запущены. Закройте их (пункт «Выход» в их меню) и нажмите «Повтор»."
!define CLOCK_RUNNING_SILENT "Часы «Звонтик» запущены: закройте их и запустите программу снова."

; Both halves' helpers: "" for the installer's, "un." for the uninstaller's.
!macro HELPERS un
; Says $0 where a silent run can be heard: on the standard error (a console or a file),
; in UTF-8 unless it is a console.
Function ${un}Say
    System::Call 'kernel32::GetStdHandle(i -12) p .r1'
    ${If} $1 == 0
    ${OrIf} $1 == -1
        System::Call 'kernel32::AttachConsole(i -1) i .r2'
        System::Call 'kernel32::GetStdHandle(i -12) p .r1'
    ${EndIf}
    ${If} $1 == 0
    ${OrIf} $1 == -1
        Return
    ${EndIf}
    StrCpy $0 "$0$\r$\n"
    StrLen $2 $0
    System::Call 'kernel32::GetConsoleMode(p r1, *i .r3) i .r3'
    ${If} $3 != 0
        System::Call 'kernel32::WriteConsoleW(p r1, w r0, i r2, *i .r3, p 0)'
        Return
    ${EndIf}
    IntOp $3 $2 * 3
    IntOp $3 $3 + 4
    System::Alloc $3
    Pop $4
    System::Call 'kernel32::WideCharToMultiByte(i 65001, i 0, w r0, i -1, p r4, i r3, p 0, p 0) i .r5'
    IntOp $5 $5 - 1
    System::Call 'kernel32::WriteFile(p r1, p r4, i r5, *i .r3, p 0)'
    System::Free $4
FunctionEnd

; Ends the run with $0 said: in a box, or silently on the standard error with exit code 2.
Function ${un}Refuse
    ${IfNot} ${Silent}
        MessageBox MB_OK|MB_ICONSTOP "$0"
    ${Else}
        Call ${un}Say
    ${EndIf}
    SetErrorLevel ${REFUSED}
    Quit
FunctionEnd

; Returns once no clock runs: the user closed it and chose «Повтор». «Отмена», or a
; silent run, ends the run.
Function ${un}CloseClock
    ${Do}
        System::Call 'kernel32::OpenMutexW(i 0x00100000, i 0, w "${CLOCK_MUTEX}") p .r0'
        ${If} $0 == 0
            Return
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r0)'
        ${If} ${Silent}
            StrCpy $0 "${CLOCK_RUNNING_SILENT}"
            Call ${un}Refuse
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "${CLOCK_RUNNING_TEXT}" IDRETRY again
        SetErrorLevel ${REFUSED}
        Quit
      again:
    ${Loop}
FunctionEnd

; The file at $0 as "size:time", what tells our file from one put in its place.
Function ${un}Stamp
    ClearErrors
    GetFileTime "$0" $1 $2
    FileOpen $3 "$0" r
    ${If} ${Errors}
        StrCpy $0 ""
        Return
    ${EndIf}
    FileSeek $3 0 END $4
    FileClose $3
    StrCpy $0 "$4:$1:$2"
FunctionEnd

; The folder of the install whose uninstall key is open in SHCTX, or "": where the key
; says, or, for a key without it, where its icon is.
Function ${un}InstallOf
    ReadRegStr $0 SHCTX "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == ""
        ReadRegStr $1 SHCTX "${UNINSTALL_KEY}" "DisplayIcon"
        ${If} $1 != ""
            ${GetParent} $1 $0
        ${EndIf}
    ${EndIf}
FunctionEnd
!macroend
!insertmacro HELPERS ""
!insertmacro HELPERS "un."

Function ModeChosen
    Call InstallOf
    StrCpy $Earlier $0
    ${If} $CommandDir != ""
        StrCpy $INSTDIR $CommandDir
    ${ElseIf} $Earlier != ""
        StrCpy $INSTDIR $Earlier
    ${EndIf}
FunctionEnd

; $0 = 1 when the folder $0 holds anything but a "Music" folder, which is what our
; uninstaller leaves.
Function Occupied
    FindFirst $1 $2 "$0\*"
    StrCpy $0 0
    ${DoWhile} $2 != ""
        ${If} $2 != "."
        ${AndIf} $2 != ".."
        ${AndIf} $2 != "Music"
            StrCpy $0 1
            ${Break}
        ${EndIf}
        FindNext $1 $2
    ${Loop}
    FindClose $1
FunctionEnd

; $0 = why $INSTDIR can't be installed into, or "": another folder than the earlier
; install's (a second copy would strand it), or someone else's files.
Function FolderRefusal
    StrCpy $0 ""
    ${If} $Earlier != ""
        ${If} $INSTDIR == $Earlier
            Return
        ${EndIf}
        ; A key left by a folder deleted by hand holds nothing back.
        ${If} ${FileExists} "$Earlier\uninstall.exe"
            StrCpy $0 "«Звонтик» уже установлен в папку «$Earlier». Чтобы установить его в другую папку, сначала удалите его."
            Return
        ${EndIf}
    ${EndIf}
    StrCpy $0 $INSTDIR
    Call Occupied
    ${If} $0 == 1
        StrCpy $0 "Папка «$INSTDIR» не пуста, и в ней нет прежней установки «Звонтика». Выберите пустую папку."
    ${Else}
        StrCpy $0 ""
    ${EndIf}
FunctionEnd

; A non-empty folder picked on the page gets the program in a folder of its own in it.
Function DirectoryLeave
    ${If} $INSTDIR == $Earlier
        Return
    ${EndIf}
    ; No earlier install to go over (or only its key is left).
    ${If} $Earlier == ""
    ${OrIfNot} ${FileExists} "$Earlier\uninstall.exe"
        StrCpy $0 $INSTDIR
        Call Occupied
        ${GetFileName} $INSTDIR $1
        ${If} $0 == 1
        ${AndIf} $1 != "Zvontik"
            MessageBox MB_OKCANCEL|MB_ICONINFORMATION "Папка «$INSTDIR» не пуста. Программа будет установлена в свою папку «$INSTDIR\Zvontik»." IDOK own
            Abort
          own:
            StrCpy $INSTDIR "$INSTDIR\Zvontik"
            ; The page takes the folder from its field once more after this.
            FindWindow $0 "#32770" "" $HWNDPARENT
            GetDlgItem $0 $0 1019
            SendMessage $0 ${WM_SETTEXT} 0 "STR:$INSTDIR"
        ${EndIf}
    ${EndIf}
    Call FolderRefusal
    ${If} $0 != ""
        MessageBox MB_OK|MB_ICONSTOP "$0"
        Abort
    ${EndIf}
FunctionEnd

; Writes the stamp of the file just installed at $INSTDIR\<relative path on the stack>.
Function Record
    Exch $R0
    StrCpy $0 "$INSTDIR\$R0"
    Call Stamp
    WriteRegStr SHCTX "${FILES_KEY}" "$R0" "$0"
    Pop $R0
FunctionEnd
!macro RECORD PATH
    Push "${PATH}"
    Call Record
!macroend

; Removes $INSTDIR\<relative path on the stack> if it is the file installed there.
Function un.Remove
    Exch $R0
    ReadRegStr $R1 SHCTX "${FILES_KEY}" "$R0"
    StrCpy $0 "$INSTDIR\$R0"
    Call un.Stamp
    ; An installer that recorded nothing was one from before the records: its list alone.
    ${If} $Legacy == 1
        StrCpy $R1 $0
    ${EndIf}
    ${If} $0 != ""
        ${If} $R1 != $0
            DetailPrint "Оставлен изменённый или чужой файл: $INSTDIR\$R0"
        ${Else}
            Delete "$INSTDIR\$R0"
            ${If} ${FileExists} "$INSTDIR\$R0"
                DetailPrint "Не удалось удалить: $INSTDIR\$R0"
                StrCpy $Left 1
            ${EndIf}
        ${EndIf}
    ${EndIf}
    Pop $R0
FunctionEnd
!macro REMOVE PATH
    Push "${PATH}"
    Call un.Remove
!macroend

Function .onInit
    ; What /D= set: the install kind's set-up below replaces it.
    StrCpy $CommandDir $INSTDIR
    !insertmacro MULTIUSER_INIT
    StrCpy $Autostart 1
    ${GetParameters} $0
    ClearErrors
    ; GetOptions compares case-insensitively.
    ${GetOptions} $0 "/NoAutostart" $1
    ${IfNot} ${Errors}
        StrCpy $Autostart 0
    ${EndIf}
    Call CloseClock
    ${If} ${Silent}
        Call FolderRefusal
        ${If} $0 != ""
            Call Refuse
        ${EndIf}
    ${EndIf}
FunctionEnd

; A file that couldn't be written gave the install up (AllowSkipFiles off): a silent run
; says so as well as failing.
Function .onInstFailed
    ${If} ${Silent}
        StrCpy $0 "Установка не завершена: не удалось записать файл в папку «$INSTDIR». Закройте программы, которые его используют, и запустите установку снова."
        Call Say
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
    ; The kind of install is the one whose key names this folder, whatever the command
    ; line says: run directly, an uninstaller for everyone is one still.
    SetShellVarContext current
    Call un.InstallOf
    ${If} $0 == $INSTDIR
        Call un.MultiUser.InstallMode.CurrentUser
        Call un.CloseClock
        Return
    ${EndIf}
    SetShellVarContext all
    Call un.InstallOf
    ${If} $0 == $INSTDIR
        ${If} $MultiUser.Privileges == "Admin"
        ${OrIf} $MultiUser.Privileges == "Power"
            Call un.MultiUser.InstallMode.AllUsers
            Call un.CloseClock
            Return
        ${EndIf}
        StrCpy $0 "«Звонтик» установлен для всех пользователей: удалить его может только администратор."
        Call un.Refuse
    ${EndIf}
    ; Neither key names it: the kind the command line gave.
    ${If} $MultiUser.InstallMode == "AllUsers"
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
    Call un.CloseClock
FunctionEnd

Section "Звонтик"
    ; Once more: the clock may have been started while the pages were shown.
    Call CloseClock
    ; The uninstaller and its key first: an install given up halfway can still be removed,
    ; and the next one knows the folder as ours.
    CreateDirectory "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\zvontik.exe"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "Publisher" "Команда Звонтика"
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode'
    WriteRegStr SHCTX "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /$MultiUser.InstallMode /S'
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "NoRepair" 1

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
SectionEnd

Section "Uninstall"
    ; Once more: the clock may have been started while the page was shown.
    Call un.CloseClock
    StrCpy $Left 0
    StrCpy $Legacy 0
    EnumRegValue $0 SHCTX "${FILES_KEY}" 0
    ${If} $0 == ""
        StrCpy $Legacy 1
    ${EndIf}
    !include "unfiles.nsh"
    ${If} $Left == 1
        ; The uninstaller and its key stay, to remove the rest later.
        StrCpy $0 "Не все файлы «Звонтика» удалось удалить. Закройте программы, которые могут их использовать, и запустите удаление снова."
        ${IfNot} ${Silent}
            MessageBox MB_OK|MB_ICONSTOP "$0"
        ${Else}
            Call un.Say
        ${EndIf}
        SetErrorLevel ${REFUSED}
        Abort
    ${EndIf}
    Delete "$INSTDIR\uninstall.exe"
    Delete "$SMPROGRAMS\${PRODUCT}.lnk"
    Delete "$SMSTARTUP\${PRODUCT}.lnk"
    DeleteRegKey SHCTX "${UNINSTALL_KEY}"
    ; Only when empty: "Music" stays, and with it the folder.
    RMDir "$INSTDIR"
SectionEnd
