; The Windows installer: makensis -DPORTABLE=<folder> -DICON=<ico> -DOUTFILE=<file>
; zvontik.nsi, run by scripts/windows.sh, which also writes files.nsh and unfiles.nsh (the
; program's files, without "Music").
; Installs for the current user or, with /AllUsers or the choice on the first page, for
; everyone. The uninstaller removes what was installed and never the "Music" folder,
; which holds the user's melodies and alarm.
; The clock starts at sign-in unless the box on the first page is cleared or, for a silent
; install, /NoAutostart is given: a shortcut in the Startup folder of the install's user,
; or of all users. The choice is recorded in the uninstall key; an update keeps what it
; finds (a shortcut the user deleted stays deleted) unless told otherwise.
; Both see a running clock (its single-instance mutex): interactive, they ask the user to
; close it; silent (/S), they end with exit code 2 and a line on the standard error. So do
; the other refusals below: a silent run never reports success with files left or mixed.
; A second install finds the earlier one through its uninstall key and goes over it, its
; "Music" kept; /D= is honoured. An earlier install is one whose folder still holds our
; uninstaller and the files the key records; a key without that is stale. One install of
; one kind only: beside an install for everyone none for this user, and the other way round
; (two clocks would race for the mutex at sign-in). A non-empty folder that isn't an earlier
; install is never installed into: the directory page offers a folder of the program's own
; in it, a silent run is refused. The uninstaller belongs to the kind of install (this
; user's or everyone's) whose key names its folder, removes only the files its installer
; recorded, unchanged since (size and time), and run from any other folder removes nothing.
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
; "1" or "0" when the command line chose (/Autostart, /NoAutostart), else "".
Var AutostartSwitch
Var AutostartBox
; The folder given with /D=, or "".
Var CommandDir
; The folder of the earlier install of the chosen kind, or "".
Var Earlier
; 1 when a file of ours could not be removed.
Var Left
; 1 when the install recorded no files (an installer from before the records).
Var Legacy
; 1 when "Music" was there before this install.
Var MusicWas

; The box goes on the install-mode page; a user who may install only for himself never
; sees that page, and gets a page of its own with the box instead.
!define MULTIUSER_PAGE_CUSTOMFUNCTION_SHOW AutostartOnModePage
!define MULTIUSER_PAGE_CUSTOMFUNCTION_LEAVE ModePageLeave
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

; The buttons are the system's and speak its language: the text names the action, not them.
!define CLOCK_RUNNING_TEXT "Часы «Звонтик» запущены. Закройте их (пункт «Выход» в их меню) и попробуйте снова."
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

; Returns once no clock runs: the user closed it and chose to retry. Cancel, or a silent
; run, ends the run.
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

; $0 = 1 when the folder $0 holds the install whose key is open in SHCTX: our uninstaller
; and every file the key records (for a key from before the records, the program).
Function IsOurs
    StrCpy $1 $0
    StrCpy $0 0
    ${IfNot} ${FileExists} "$1\uninstall.exe"
        Return
    ${EndIf}
    StrCpy $2 0
    ${Do}
        EnumRegValue $3 SHCTX "${FILES_KEY}" $2
        ${If} $3 == ""
            ${Break}
        ${EndIf}
        ${IfNot} ${FileExists} "$1\$3"
            Return
        ${EndIf}
        IntOp $2 $2 + 1
    ${Loop}
    ${If} $2 == 0
    ${AndIfNot} ${FileExists} "$1\zvontik.exe"
        Return
    ${EndIf}
    StrCpy $0 1
FunctionEnd

Function ModeChosen
    Call InstallOf
    StrCpy $R9 $0
    StrCpy $Earlier ""
    ${If} $R9 != ""
        Call IsOurs
        ${If} $0 == 1
            StrCpy $Earlier $R9
        ${EndIf}
    ${EndIf}
    ${If} $CommandDir != ""
        StrCpy $INSTDIR $CommandDir
    ${ElseIf} $Earlier != ""
        StrCpy $INSTDIR $Earlier
    ${ElseIf} $R9 != ""
        ; A stale key's folder still holds the user's alarm when it is empty but for our
        ; "Music"; holding anything else, it is left alone.
        StrCpy $0 $R9
        Call Occupied
        ${If} $0 == 0
            StrCpy $INSTDIR $R9
        ${EndIf}
    ${EndIf}
    ; What the earlier install left at sign-in is kept, unless the command line says.
    ${If} $AutostartSwitch != ""
        StrCpy $Autostart $AutostartSwitch
    ${ElseIf} $Earlier != ""
        ClearErrors
        ReadRegDWORD $0 SHCTX "${UNINSTALL_KEY}" "Autostart"
        ${If} ${Errors}
            ; An installer from before the record: the shortcut alone tells.
            StrCpy $0 1
        ${EndIf}
        ${If} $0 == 1
        ${AndIf} ${FileExists} "$SMSTARTUP\${PRODUCT}.lnk"
            StrCpy $Autostart 1
        ${Else}
            StrCpy $Autostart 0
        ${EndIf}
    ${Else}
        StrCpy $Autostart 1
    ${EndIf}
FunctionEnd

; $0 = the folder of an install of the other kind than the one chosen, or "". Another
; user's install for himself can't be seen from here; this user's can.
Function OtherKind
    ${If} $MultiUser.InstallMode == "AllUsers"
        SetShellVarContext current
    ${Else}
        SetShellVarContext all
    ${EndIf}
    Call InstallOf
    ${If} $0 != ""
        StrCpy $R8 $0
        Call IsOurs
        ${If} $0 == 1
            StrCpy $0 $R8
        ${Else}
            StrCpy $0 ""
        ${EndIf}
    ${EndIf}
    ${If} $MultiUser.InstallMode == "AllUsers"
        SetShellVarContext all
    ${Else}
        SetShellVarContext current
    ${EndIf}
FunctionEnd

; $0 = why the chosen kind can't be installed, or "".
Function KindRefusal
    Call OtherKind
    ${If} $0 == ""
        Return
    ${EndIf}
    ${If} $MultiUser.InstallMode == "AllUsers"
        StrCpy $0 "«Звонтик» уже установлен только для вас, в папку «$0». Две установки запустили бы при входе в систему двое часов, и будильник одних не прозвенел бы: сначала удалите ту."
    ${Else}
        StrCpy $0 "«Звонтик» уже установлен для всех пользователей, в папку «$0». Две установки запустили бы при входе в систему двое часов, и будильник одних не прозвенел бы: установите его поверх той или сначала удалите её."
    ${EndIf}
FunctionEnd

; $0 = 1 when the folder $0 holds anything but our "Music" (one with the alarm's time
; files), which is what our uninstaller leaves. A "Music" of someone else's songs is theirs.
Function Occupied
    StrCpy $3 $0
    FindFirst $1 $2 "$3\*"
    StrCpy $0 0
    ${DoWhile} $2 != ""
        ${If} $2 != "."
        ${AndIf} $2 != ".."
            ${If} $2 != "Music"
            ${OrIfNot} ${FileExists} "$3\Music\00.txt"
            ${OrIfNot} ${FileExists} "$3\Music\01.txt"
            ${OrIfNot} ${FileExists} "$3\Music\02.txt"
                StrCpy $0 1
                ${Break}
            ${EndIf}
        ${EndIf}
        FindNext $1 $2
    ${Loop}
    FindClose $1
FunctionEnd

; $0 = why $INSTDIR can't be installed into, or "": another folder than the earlier
; install's (a second copy would strand it), or someone else's files.
Function FolderRefusal
    Call KindRefusal
    ${If} $0 != ""
        Return
    ${EndIf}
    ${If} $Earlier != ""
        ${If} $INSTDIR == $Earlier
            Return
        ${EndIf}
        ; Another folder would strand it (a stale key is no $Earlier: it holds nothing back).
        StrCpy $0 "«Звонтик» уже установлен в папку «$Earlier». Чтобы установить его в другую папку, сначала удалите его."
        Return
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
    ; No earlier install to go over (or only its stale key is left).
    ${If} $Earlier == ""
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

; $2 = the rest of $0 from the first $1 in it (letters compared in either case), or "".
Function Find
    StrLen $3 $1
    StrLen $4 $0
    StrCpy $5 0
    StrCpy $2 ""
    ${DoWhile} $5 < $4
        StrCpy $6 $0 $3 $5
        ${If} $6 == $1
            StrCpy $2 $0 "" $5
            Return
        ${EndIf}
        IntOp $5 $5 + 1
    ${Loop}
FunctionEnd

; NSIS takes /D= only as typed (a capital D), last and unquoted: it puts the rest of the
; line into $INSTDIR and cuts it from $CMDLINE, and passes over (or drops) any other
; spelling. Either way the install would go elsewhere than asked and report success:
; refused instead. The process's own command line still holds what was typed.
Function CheckDirSwitch
    System::Call 'kernel32::GetCommandLineW() w .r0'
    StrCpy $1 "/D="
    Call Find
    ${If} $2 == ""
        Return
    ${EndIf}
    ; Find uses $2..$6: what is kept across it is in $R1..$R5.
    StrCpy $R1 $2
    StrLen $3 $0
    StrLen $4 $R1
    IntOp $3 $3 - $4
    IntOp $3 $3 - 1
    ; The letter before it, the switch as typed, the folder.
    StrCpy $R2 $0 1 $3
    StrCpy $R3 $R1 3
    StrCpy $0 $R1 "" 3
    StrCpy $1 '"'
    Call Find
    StrCpy $R4 $2
    StrCpy $1 " /"
    Call Find
    StrCpy $R5 $2
    ${If} $R2 == " "
    ${AndIf} $R4 == ""
    ${AndIf} $R5 == ""
    ${AndIf} $0 != ""
        StrCmpS $R3 "/D=" 0 refuse
        Return
    ${EndIf}
  refuse:
    ; A /S after it never reached NSIS: a script is answered as it asked.
    StrCpy $0 "$R1 "
    StrCpy $1 " /S "
    Call Find
    ${If} $2 != ""
        SetSilent silent
    ${EndIf}
    StrCpy $0 "Папка установки задана не так, как её понимает установщик: «$R1». Пишите ключ /D= последним, с большой буквы D и без кавычек, даже если в пути есть пробелы (/D=C:\Мои программы\Звонтик). Ничего не установлено."
    Call Refuse
FunctionEnd

Function .onInit
    ; What /D= set: the install kind's set-up below replaces it.
    StrCpy $CommandDir $INSTDIR
    Call CheckDirSwitch
    ${GetParameters} $0
    StrCpy $AutostartSwitch ""
    ClearErrors
    ; GetOptions compares case-insensitively.
    ${GetOptions} $0 "/Autostart" $1
    ${IfNot} ${Errors}
        StrCpy $AutostartSwitch 1
    ${EndIf}
    ClearErrors
    ${GetOptions} $0 "/NoAutostart" $1
    ${IfNot} ${Errors}
        StrCpy $AutostartSwitch 0
    ${EndIf}
    ; Sets the kind, and with it the folder and the autostart state found (ModeChosen).
    !insertmacro MULTIUSER_INIT
    Call CloseClock
    ${If} ${Silent}
        Call FolderRefusal
        ${If} $0 != ""
            Call Refuse
        ${EndIf}
    ${ElseIf} $MultiUser.Privileges != "Admin"
    ${AndIf} $MultiUser.Privileges != "Power"
        ; No page to choose the kind on: this user's only.
        Call KindRefusal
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
        StrCpy $AutostartSwitch 1
    ${Else}
        StrCpy $AutostartSwitch 0
    ${EndIf}
    StrCpy $Autostart $AutostartSwitch
FunctionEnd

; The kind just chosen (ModeChosen ran): the other kind's install refuses it here, where
; the user can still choose.
Function ModePageLeave
    Call AutostartLeave
    Call KindRefusal
    ${If} $0 != ""
        MessageBox MB_OK|MB_ICONSTOP "$0"
        Abort
    ${EndIf}
FunctionEnd

; $0 = 1 when the folder $0 is $INSTDIR: the same name in its long form, or else a file
; made here shows there (two drive letters, a short name, a link to one folder). A copy of
; the folder is another folder.
Function un.SameFolder
    ${If} $0 == ""
        Return
    ${EndIf}
    StrCpy $3 $0
    System::Call 'kernel32::GetLongPathNameW(w r3, w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
    ${If} $2 != 0
        StrCpy $3 $1
    ${EndIf}
    StrCpy $0 1
    ${If} $3 == $R7
        Return
    ${EndIf}
    StrCpy $0 0
    ${If} ${FileExists} "$3\*.*"
        System::Call 'kernel32::GetTickCount() i .r1'
        StrCpy $1 "$INSTDIR\zvontik-uninstall-$1.tmp"
        ${GetFileName} $1 $2
        ClearErrors
        FileOpen $4 $1 w
        ${IfNot} ${Errors}
            FileClose $4
            ${If} ${FileExists} "$3\$2"
                StrCpy $0 1
            ${EndIf}
            Delete $1
        ${EndIf}
    ${EndIf}
FunctionEnd
Function un.onInit
    !insertmacro MULTIUSER_UNINIT
    ; The kind of install is the one whose key names this folder, whatever the command
    ; line says: run directly, an uninstaller for everyone is one still.
    System::Call 'kernel32::GetLongPathNameW(w "$INSTDIR", w .r1, i ${NSIS_MAX_STRLEN}) i .r2'
    StrCpy $R7 $INSTDIR
    ${If} $2 != 0
        StrCpy $R7 $1
    ${EndIf}
    SetShellVarContext current
    Call un.InstallOf
    StrCpy $R6 $0
    Call un.SameFolder
    ${If} $0 == 1
        Call un.MultiUser.InstallMode.CurrentUser
        Call un.CloseClock
        Return
    ${EndIf}
    SetShellVarContext all
    Call un.InstallOf
    StrCpy $R5 $0
    Call un.SameFolder
    ${If} $0 == 1
        ${If} $MultiUser.Privileges == "Admin"
        ${OrIf} $MultiUser.Privileges == "Power"
            Call un.MultiUser.InstallMode.AllUsers
            Call un.CloseClock
            Return
        ${EndIf}
        StrCpy $0 "«Звонтик» установлен для всех пользователей: удалить его может только администратор."
        Call un.Refuse
    ${EndIf}
    ; Neither key names it: a copy of the folder (or one whose key is gone), whose files and
    ; shortcuts are no install's to remove.
    StrCpy $0 $R6
    ${If} $0 == ""
        StrCpy $0 $R5
    ${EndIf}
    ${If} $0 != ""
        StrCpy $0 "«Звонтик» установлен не в папку «$INSTDIR», а в «$0»: удалите его деинсталлятором оттуда. Ничего не удалено."
    ${Else}
        StrCpy $0 "«Звонтик» не установлен в папку «$INSTDIR»: удалять нечего. Ничего не удалено."
    ${EndIf}
    Call un.Refuse
FunctionEnd

Section "Звонтик"
    ; Once more: the clock may have been started while the pages were shown.
    Call CloseClock
    ; The uninstaller and its key first: an install given up halfway can still be removed,
    ; and the next one knows the folder as ours.
    CreateDirectory "$INSTDIR"
    ; The records of a stale key are of another folder's files.
    ${If} $INSTDIR != $Earlier
        DeleteRegKey SHCTX "${FILES_KEY}"
    ${EndIf}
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
    StrCpy $MusicWas 0
    ${If} ${FileExists} "$INSTDIR\Music\*.*"
        StrCpy $MusicWas 1
    ${EndIf}
    SetOutPath "$INSTDIR\Music"
    SetOverwrite off
    File "${PORTABLE}\Music\zvontik.mp3"
    File "${PORTABLE}\Music\00.txt"
    File "${PORTABLE}\Music\01.txt"
    File "${PORTABLE}\Music\02.txt"
    File "${PORTABLE}\Music\Musica.txt"
    SetOverwrite on
    ${If} $MultiUser.InstallMode == "AllUsers"
        ; Every user may set the one alarm (S-1-5-32-545 is the Users group). A "Music"
        ; made now holds only our files: what is saved there inherits the right. One that
        ; was there keeps its songs as they were: the right on the folder and our four
        ; files alone.
        ${If} $MusicWas == 0
            nsExec::Exec 'icacls "$INSTDIR\Music" /grant *S-1-5-32-545:(OI)(CI)M'
            Pop $0
        ${Else}
            nsExec::Exec 'icacls "$INSTDIR\Music" /grant *S-1-5-32-545:M'
            Pop $0
            ${ForEach} $1 0 2 + 1
                nsExec::Exec 'icacls "$INSTDIR\Music\0$1.txt" /grant *S-1-5-32-545:M'
                Pop $0
            ${Next}
            nsExec::Exec 'icacls "$INSTDIR\Music\Musica.txt" /grant *S-1-5-32-545:M'
            Pop $0
        ${EndIf}
    ${EndIf}

    ; The program finds "Music" in the folder it starts in: the shortcut starts it here.
    SetOutPath "$INSTDIR"
    CreateShortCut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\zvontik.exe" "" "$INSTDIR\zvontik.exe" 0
    ; At sign-in, started the same way (a bare Run value would start it elsewhere). The
    ; Startup folder is the install mode's: this user's or every user's.
    ; An update that wasn't told leaves off what it found off: a shortcut of the user's
    ; own stays as it is.
    ${If} $Autostart == 1
        CreateShortCut "$SMSTARTUP\${PRODUCT}.lnk" "$INSTDIR\zvontik.exe" "" "$INSTDIR\zvontik.exe" 0
    ${ElseIf} $AutostartSwitch == 0
        Delete "$SMSTARTUP\${PRODUCT}.lnk"
    ${EndIf}
    WriteRegDWORD SHCTX "${UNINSTALL_KEY}" "Autostart" $Autostart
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
