@echo off
rem backup.bat DIR APP: copies the folder APP, with everything below it, into a new folder
rem DIR\app_<date>_<time> (the date and time as Windows writes them, separators made "-").
rem The panel passes both folders with "/" separators, which xcopy would read as switches.
setlocal EnableExtensions DisableDelayedExpansion
if "%~2"=="" goto usage
set "dir=%~1"
set "app=%~2"
set "dir=%dir:/=\%"
set "app=%app:/=\%"
if "%dir:~-1%"=="\" set "dir=%dir:~0,-1%"
if "%app:~-1%"=="\" set "app=%app:~0,-1%"
if not exist "%app%\" goto noapp
set "stamp=%date%_%time%"
set "stamp=%stamp:/=-%"
set "stamp=%stamp::=-%"
set "stamp=%stamp:.=-%"
set "stamp=%stamp:,=-%"
set "stamp=%stamp: =-%"
set "target=%dir%\app_%stamp%"
rem Two backups within the clock's resolution get folders of their own.
set /a copy=1
:free
if not exist "%target%" goto copy
set /a copy+=1
set "target=%dir%\app_%stamp%_%copy%"
goto free
:copy
xcopy "%app%" "%target%\" /e /i /h /k /q /y >nul
exit /b %errorlevel%
:usage
echo usage: backup.bat DIR APP 1>&2
exit /b 2
:noapp
echo backup.bat: %app% is no folder 1>&2
exit /b 1
