; The per-user installer of sonarel, made by scripts/package:
;
;   makensis -DVERSION=<x.y.z> -DSTAGE=<folder of the zip's files> -DLICENCE=<text of the licence page>
;            -DICON=<.ico> -DOUTFILE=<setup.exe> installer.nsi
;
; No administrator: everything goes under the user's own folders and HKCU. Stock Modern UI
; pages only, which screen readers read as the standard dialogs they are. The history
; (%APPDATA%\sonarel) belongs to the user: neither installing, upgrading nor uninstalling
; touches it; uninstalling removes the settings (HKCU\Software\sonarel). portable.txt is the zip's alone: without it, the program keeps its history
; in %APPDATA%\sonarel.

!ifndef VERSION | STAGE | LICENCE | ICON | OUTFILE
  !error "VERSION, STAGE, LICENCE, ICON and OUTFILE are given by scripts/package"
!endif

Unicode true
Target amd64-unicode   ; Debian's Wine has no 32-bit side, and sonarel is 64-bit only
ManifestDPIAware true
ManifestSupportedOS all
RequestExecutionLevel user
SetCompressor /SOLID lzma

!define PRODUCT "sonarel"
!define PUBLISHER "sonarel developers"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\sonarel"
!define APP_PATHS_KEY "Software\Microsoft\Windows\CurrentVersion\App Paths\sonarel.exe"
!define APPLICATION_KEY "Software\Classes\Applications\sonarel.exe"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
; The value the program's "Start with Windows" writes too: one entry, whoever writes it.
!define RUN_VALUE '"$INSTDIR\sonarel.exe" --tray'
; Task Manager's mark for that entry (disabled or not), kept apart from the Run value.
!define APPROVED_KEY "Software\Microsoft\Windows\CurrentVersion\Explorer\StartupApproved\Run"
; The program's own settings (sound cues and the like); the history is a file of its own.
!define SETTINGS_KEY "Software\sonarel"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\sonarel"
; An upgrade goes where the installed version is.
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
ShowInstDetails hide
ShowUninstDetails hide
BrandingText "sonarel ${VERSION}"

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_COMPONENTSPAGE_SMALLDESC
; Said without the mouse: the description follows the selected line as well.
!define MUI_COMPONENTSPAGE_TEXT_DESCRIPTION_INFO "Select a component to see its description."
!define MUI_FINISHPAGE_RUN "$INSTDIR\sonarel.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Start sonarel"

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENCE}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH

!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES

; A running sonarel of this installation (at sign-in it sits in the notification area) holds
; its exe open, so an upgrade or an uninstall closes it first, as its own Exit does: WM_CLOSE
; to its window stops a run and ends the process. Only a window whose process runs
; sonarel.exe or sonarel.com from $INSTDIR is closed (its image path, asked of Windows): a
; portable copy elsewhere is left running. An upgrade starts it again in the notification area.
; Closing may take a while: the window writes the history before it ends, for up to 10 s,
; so the installer waits for the process well beyond that before it touches the exe.
; $0 window, $1 process id, $2 process handle, $3 image path, $4 its length, $5 result.
Var RestartInTray
!define PROCESS_QUERY_AND_WAIT 0x00101000  ; PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE
!macro CloseRunningSonarel prefix
  Function ${prefix}CloseRunningSonarel
    StrCpy $RestartInTray 0
    StrCpy $0 0
    ${Do}
      ; The next top-level window of sonarel's class after $0.
      FindWindow $0 "sonarel_main" "" 0 $0
      ${If} $0 = 0
        ${ExitDo}
      ${EndIf}
      StrCpy $1 0
      System::Call 'user32::GetWindowThreadProcessId(p r0, *i .r1)'
      System::Call 'kernel32::OpenProcess(i ${PROCESS_QUERY_AND_WAIT}, i 0, i r1) p .r2'
      ${If} $2 <> 0
        StrCpy $3 ""
        System::Call 'kernel32::QueryFullProcessImageNameW(p r2, i 0, w .r3, *i ${NSIS_MAX_STRLEN} r4) i .r5'
        ${If} $5 = 0
          StrCpy $3 ""   ; no image path: not known to be ours
        ${EndIf}
        ; Compared without regard to case, as Windows compares paths.
        ${If} $3 == "$INSTDIR\sonarel.exe"
        ${OrIf} $3 == "$INSTDIR\sonarel.com"
          StrCpy $RestartInTray 1
          SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=5000
          System::Call 'kernel32::WaitForSingleObject(p r2, i 30000) i .r5'
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p r2)'
      ${EndIf}
    ${Loop}
  FunctionEnd
!macroend
!insertmacro CloseRunningSonarel ""
!insertmacro CloseRunningSonarel "un."

!insertmacro MUI_LANGUAGE "English"

; The setup exe's own version resource (Explorer: Properties, Details).
VIProductVersion "${VERSION}.0"
VIFileVersion "${VERSION}.0"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "FileDescription" "sonarel setup"
VIAddVersionKey /LANG=${LANG_ENGLISH} "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=${LANG_ENGLISH} "LegalCopyright" "Copyright (c) 2026 sonarel developers. MIT License."
VIAddVersionKey /LANG=${LANG_ENGLISH} "OriginalFilename" "sonarel-${VERSION}-setup.exe"

!macro SupportedType extension
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" "${extension}" ""
!macroend

; The sign-in entry is removed only while it starts this installation's sonarel: a value
; that names another program or folder is not ours, and neither is Task Manager's mark for it.
!macro RemoveOwnRunValue prefix
  Function ${prefix}RemoveOwnRunValue
    ClearErrors
    ReadRegStr $0 HKCU "${RUN_KEY}" "sonarel"
    ${If} $0 == '${RUN_VALUE}'
      DeleteRegValue HKCU "${RUN_KEY}" "sonarel"
    ${EndIf}
    ; Without a Run value of another copy, Task Manager's mark has nothing left to describe.
    ReadRegStr $0 HKCU "${RUN_KEY}" "sonarel"
    ${If} $0 == ""
      DeleteRegValue HKCU "${APPROVED_KEY}" "sonarel"
    ${EndIf}
  FunctionEnd
!macroend
!insertmacro RemoveOwnRunValue ""
!insertmacro RemoveOwnRunValue "un."

Section "sonarel" SectionProgram
  SectionIn RO
  Call CloseRunningSonarel
  SetOutPath "$INSTDIR"
  ; Over an installed version, the same files are replaced in place.
  File "${STAGE}\sonarel.exe"
  File "${STAGE}\sonarel.com"
  File "${STAGE}\README.txt"
  File "${STAGE}\LICENSE.txt"
  File "${STAGE}\THIRD-PARTY-NOTICES.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  CreateShortcut "$SMPROGRAMS\sonarel.lnk" "$INSTDIR\sonarel.exe" "" "$INSTDIR\sonarel.exe" 0 \
    SW_SHOWNORMAL "" "Name the song playing near this computer"

  ; Apps & features.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sonarel.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  SectionGetSize ${SectionProgram} $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1

  ; Win+R "sonarel".
  WriteRegStr HKCU "${APP_PATHS_KEY}" "" "$INSTDIR\sonarel.exe"

  ; "Open with" for audio files; the defaults of the extensions stay the user's.
  WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\sonarel.exe" "%1"'
  !insertmacro SupportedType ".mp3"
  !insertmacro SupportedType ".m4a"
  !insertmacro SupportedType ".aac"
  !insertmacro SupportedType ".wav"
  !insertmacro SupportedType ".flac"
  !insertmacro SupportedType ".ogg"
  !insertmacro SupportedType ".opus"
  !insertmacro SupportedType ".wma"
  ; SHCNE_ASSOCCHANGED, SHCNF_IDLIST: Explorer reads the associations again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

; Ticked now by the user (not kept from before): Task Manager's "Disabled" mark goes too, as
; the program's own "Start with Windows" takes it away; a mark on an entry that was already
; on is the user's choice in Task Manager and stays.
Var SignInWasOn
Section /o "Start sonarel when I sign in" SectionSignIn
  WriteRegStr HKCU "${RUN_KEY}" "sonarel" '${RUN_VALUE}'
  ${If} $SignInWasOn != 1
    DeleteRegValue HKCU "${APPROVED_KEY}" "sonarel"
  ${EndIf}
SectionEnd

; Unticked on the options page: the sign-in entry goes, when it is this installation's.
Section "-sign-in entry removed when unticked"
  ${IfNot} ${SectionIsSelected} ${SectionSignIn}
    Call RemoveOwnRunValue
  ${EndIf}
SectionEnd

; The sonarel that the upgrade closed comes back where it was, in the notification area.
Section "-sonarel started again"
  ${If} $RestartInTray = 1
    Exec '"$INSTDIR\sonarel.exe" --tray'
  ${EndIf}
SectionEnd

!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionProgram} "sonarel, its Start-menu shortcut and its entry in Open with for audio files."
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionSignIn} "sonarel starts in the notification area when you sign in to Windows."
!insertmacro MUI_FUNCTION_DESCRIPTION_END

Function .onInit
  ; This installation already starts at sign-in (set here before, or by the program's "Start
  ; with Windows"): the option shows ticked, so that an upgrade keeps it. A value that starts
  ; another copy (a portable one) is left as it is unless the option is ticked.
  StrCpy $SignInWasOn 0
  ReadRegStr $0 HKCU "${RUN_KEY}" "sonarel"
  ${If} $0 == '${RUN_VALUE}'
    StrCpy $SignInWasOn 1
    !insertmacro SelectSection ${SectionSignIn}
  ${EndIf}
FunctionEnd

Section "Uninstall"
  Call un.CloseRunningSonarel
  Delete "$INSTDIR\sonarel.exe"
  Delete "$INSTDIR\sonarel.com"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\THIRD-PARTY-NOTICES.txt"
  Delete "$INSTDIR\uninstall.exe"
  ; Only when empty: whatever the user put there stays.
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\sonarel.lnk"

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
  DeleteRegKey HKCU "${APP_PATHS_KEY}"
  DeleteRegKey HKCU "${APPLICATION_KEY}"
  ; The settings go with the program; the history (%APPDATA%\sonarel) stays the user's.
  DeleteRegKey HKCU "${SETTINGS_KEY}"
  Call un.RemoveOwnRunValue
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
