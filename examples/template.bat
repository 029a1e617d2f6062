@echo off
rem Written by encprep: one call line per job in place of the marker.
setlocal
rem The scripts lie beside enc.bat: work there, wherever it was started from
rem (endlocal goes back).
cd /d "%~dp0"
rem The list is UTF-8: the console reads the call lines as UTF-8 until the end.
for /f "tokens=2 delims=:." %%p in ('chcp') do set "codepage=%%p"
chcp 65001 >nul
__ENCFUNC__
if defined codepage chcp %codepage% >nul
echo All jobs done.
endlocal
exit /b 0

:ENCFUNC
rem %1 = video script, %2 = audio script, %3 = output file in double quotes.
rem Keep %3 in its quotes, or write "%~3": unquoted, a name with an ampersand
rem or a pipe in it would run as a command.
echo Encoding %3
rem Put your encoder here, the way it takes these three, for instance:
rem   encoder --video %1 --audio %2 --output %3
>>jobs.log echo video=%1 audio=%2 output=%3
goto :eof
