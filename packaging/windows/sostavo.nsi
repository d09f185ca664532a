; The Windows installer: both programs with the Qt and MinGW runtime DLLs and the Qt plugins they
; load, in Program Files; a Start-menu entry with the icon; a finish page that can start the
; program; an uninstaller that takes the program away again and asks whether to keep the user's
; journals and settings (kept unless the user says otherwise, and always by a silent uninstall).
; Texts in Italian. Built by scripts/windows.sh:
;   makensis -DVERSION=1.0 -DVERSION4=1.0.0.0 -DPROGRAMS=build/windows -DOUTFILE=sostavo-1.0-setup.exe sostavo.nsi
; and run silently with "sostavo-1.0-setup.exe /S" (the folder can be chosen with /D=C:\...).
; A 64-bit installer, as the programs are: it runs where they run (and under wine64 alone).
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "x64.nsh"
!include "FileFunc.nsh"

!ifndef VERSION
  !error "VERSION non indicata"
!endif
!ifndef PROGRAMS
  !error "PROGRAMS (la cartella dei programmi per Windows) non indicata"
!endif
; The version as Windows wants it in the installer's own version information: four numbers.
!ifndef VERSION4
  !define VERSION4 "${VERSION}.0.0"
!endif
!ifndef OUTFILE
  !define OUTFILE "sostavo-${VERSION}-setup.exe"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Sostavo"

Name "Sostavo ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Sostavo"
BrandingText "Sostavo ${VERSION}"

!define MUI_ICON "sostavo.ico"
!define MUI_UNICON "sostavo.ico"
!define MUI_ABORTWARNING

!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "LEGGIMI.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
; The program started from the finish page runs as the user, not with the installer's rights: so
; it finds the user's own settings and journals.
!define MUI_FINISHPAGE_RUN
!define MUI_FINISHPAGE_RUN_TEXT "Avvia Sostavo"
!define MUI_FINISHPAGE_RUN_FUNCTION StartProgram
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Italian"

; The installer's version information (Explorer, Properties, Details).
VIProductVersion "${VERSION4}"
VIFileVersion "${VERSION4}"
VIAddVersionKey /LANG=${LANG_ITALIAN} "ProductName" "Sostavo"
VIAddVersionKey /LANG=${LANG_ITALIAN} "CompanyName" "Sostavo"
VIAddVersionKey /LANG=${LANG_ITALIAN} "FileDescription" "Installazione di Sostavo ${VERSION}"
VIAddVersionKey /LANG=${LANG_ITALIAN} "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ITALIAN} "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=${LANG_ITALIAN} "LegalCopyright" "Sostavo; librerie Qt 6 con licenza LGPL 3 (LEGGIMI.txt)"

Function StartProgram
  ; Explorer starts it, with the rights of the user logged in.
  Exec '"$WINDIR\explorer.exe" "$INSTDIR\sostavo.exe"'
FunctionEnd

Function .onInit
  ${If} ${RunningX64}
    SetRegView 64
  ${Else}
    MessageBox MB_ICONSTOP "Sostavo funziona solo su Windows a 64 bit." /SD IDOK
    Abort
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Sostavo" SecProgrammi
  SectionIn RO
  SetOutPath "$INSTDIR"
  File "${PROGRAMS}\sostavo.exe"
  File "${PROGRAMS}\sostavo-run.exe"
  File "${PROGRAMS}\Qt6Core.dll"
  File "${PROGRAMS}\Qt6Gui.dll"
  File "${PROGRAMS}\Qt6Widgets.dll"
  File "${PROGRAMS}\Qt6PrintSupport.dll"
  File "${PROGRAMS}\libstdc++-6.dll"
  File "${PROGRAMS}\libgcc_s_seh-1.dll"
  File "${PROGRAMS}\libwinpthread-1.dll"
  File "sostavo.ico"
  File "LEGGIMI.txt"
  SetOutPath "$INSTDIR\platforms"
  File "${PROGRAMS}\platforms\qwindows.dll"
  SetOutPath "$INSTDIR\styles"
  File "${PROGRAMS}\styles\qwindowsvistastyle.dll"
  SetOutPath "$INSTDIR\translations"
  File "${PROGRAMS}\translations\qtbase_it.qm"
  SetOutPath "$INSTDIR"

  ; The Start-menu entry of every user.
  SetShellVarContext all
  CreateShortCut "$SMPROGRAMS\Sostavo.lnk" "$INSTDIR\sostavo.exe" "" "$INSTDIR\sostavo.ico" 0 \
    SW_SHOWNORMAL "" "Sostituzione del codice IVA nelle tabelle del gestionale"

  WriteUninstaller "$INSTDIR\Disinstalla.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Sostavo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Sostavo"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\sostavo.ico"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Disinstalla.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Disinstalla.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; The room the program takes, in KB, as "Programmi e funzionalità" shows it.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  IntFmt $0 "0x%08X" $0
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" "$0"
SectionEnd

; What the installer put there; the user's journals and alias file (in %LOCALAPPDATA%\sostavo) stay
; unless the user asks to delete them too. A silent uninstall keeps them.
Section "Uninstall"
  SetShellVarContext all
  Delete "$SMPROGRAMS\Sostavo.lnk"
  Delete "$INSTDIR\platforms\qwindows.dll"
  RMDir "$INSTDIR\platforms"
  Delete "$INSTDIR\styles\qwindowsvistastyle.dll"
  RMDir "$INSTDIR\styles"
  Delete "$INSTDIR\translations\qtbase_it.qm"
  RMDir "$INSTDIR\translations"
  Delete "$INSTDIR\sostavo.exe"
  Delete "$INSTDIR\sostavo-run.exe"
  Delete "$INSTDIR\Qt6Core.dll"
  Delete "$INSTDIR\Qt6Gui.dll"
  Delete "$INSTDIR\Qt6Widgets.dll"
  Delete "$INSTDIR\Qt6PrintSupport.dll"
  Delete "$INSTDIR\libstdc++-6.dll"
  Delete "$INSTDIR\libgcc_s_seh-1.dll"
  Delete "$INSTDIR\libwinpthread-1.dll"
  Delete "$INSTDIR\sostavo.ico"
  Delete "$INSTDIR\LEGGIMI.txt"
  Delete "$INSTDIR\Disinstalla.exe"
  RMDir "$INSTDIR"

  SetShellVarContext current
  IfFileExists "$LOCALAPPDATA\sostavo\*.*" 0 kept
    MessageBox MB_YESNO|MB_ICONQUESTION|MB_DEFBUTTON1 \
      "Conservare i giornali delle modifiche (con cui si annullano le elaborazioni) e le impostazioni di Sostavo (la cartella delle tabelle), nella cartella $\"$LOCALAPPDATA\sostavo$\"?$\r$\n$\r$\nRispondendo No vengono cancellati." \
      /SD IDYES IDYES kept
    RMDir /r "$LOCALAPPDATA\sostavo"
  kept:
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
