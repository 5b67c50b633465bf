@echo off
rem Rendered by the panel once per folder of the environment, with ENV_PATH holding the folder,
rem and run as administrator: appends the folder to the machine's PATH unless it is there, so
rem that consoles opened afterwards find the environment's programs by name.
setlocal EnableExtensions DisableDelayedExpansion
set "folder=%ENV_PATH%"
rem Left unrendered, the reference above names a variable that is not set: no folder.
if not defined folder goto nofolder
if "%folder:~-1%"=="\" set "folder=%folder:~0,-1%"
set "key=HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment"
set "current="
for /f "skip=2 tokens=2,*" %%a in ('reg query "%key%" /v Path 2^>nul') do set "current=%%b"
if not defined current goto write
rem Already there when ";folder;" drops out of ";PATH;" (cmd ignores case here).
set "padded=;%current%;"
call set "rest=%%padded:;%folder%;=%%"
if not "%rest%"=="%padded%" exit /b 0
set "folder=%current%;%folder%"
:write
reg add "%key%" /v Path /t REG_EXPAND_SZ /d "%folder%" /f >nul
exit /b %errorlevel%
:nofolder
echo add_path.bat: no folder given 1>&2
exit /b 1
