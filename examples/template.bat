@echo off
rem encprep writes enc.bat from this file: one call line per job in place of
rem the marker below. enc.bat runs every job through :ENCFUNC at its end.
rem
rem Set ENCODER to the full path of your encoder's .exe; its options go on
rem the line in :ENCFUNC that runs it.
set "ENCODER=C:\Program Files\Encoder\encoder.exe"
rem
rem - "Job 2 of 5" and the output's name show in the window and its title.
rem - A job encodes to NAME.partial.EXT beside its output and is renamed to
rem   NAME.EXT only when the encoder ends with 0: a job that fails, crashes or
rem   is cut short by a closed window leaves nothing under the output's name.
rem - A job whose output is already there is skipped: after a failure, a crash
rem   or a closed window, run enc.bat again and it encodes only what is missing.
rem - enc.log beside enc.bat notes every job (a failure with the encoder's exit
rem   code) and a summary; enc.bat ends with 1 if a job failed, else with 0.
rem - While the jobs run, enc.bat holds enc.lock open: encprep.exe started in
rem   this folder meanwhile changes nothing (it ends with -1), and
rem   encprep-check.exe says that enc.bat is running. The file may stay
rem   afterwards: only an open one keeps encprep out.
rem - To shut the computer down after the last job, remove "rem" from the
rem   shutdown line further down.
setlocal
rem Work beside enc.bat, wherever it was started from: pushd also enters a
rem folder on a network share, which cd cannot. popd goes back at the end.
pushd "%~dp0"
if not exist "%~nx0" (echo Cannot enter the folder "%~dp0". & exit /b 1)
rem The list is UTF-8: the console reads the call lines and scripts as UTF-8
rem until the end, and then gets its own code page back.
for /f "tokens=2 delims=:." %%p in ('chcp') do set "codepage=%%p"
chcp 65001 >nul
set /a jobs=0, job=0, done=0, skipped=0, failed=0
set "status=1"
rem The call lines are counted first: :ENCFUNC only counts while "counting"
rem is set.
set "counting=yes"
call :jobs
set "counting="
set "running="
>>enc.log echo %date% %time% enc.bat starts, jobs: %jobs%
if exist "%ENCODER%" goto encoder_found
echo The encoder "%ENCODER%" is not there: set ENCODER at the top of template.bat, then run encprep.exe again.
>>enc.log echo The encoder "%ENCODER%" is not there: no job ran.
goto finish
:encoder_found
call :jobs 9>>enc.lock
if defined running goto summary
echo enc.lock is in use: encprep.exe is preparing jobs in this folder. Run enc.bat again when it is done.
>>enc.log echo enc.lock is in use: no job ran.
goto finish
:summary
if %failed%==0 set "status=0"
echo Jobs done: %done%, skipped: %skipped%, failed: %failed% (details in enc.log)
>>enc.log echo %date% %time% jobs done: %done%, skipped: %skipped%, failed: %failed%
title enc.bat: done %done%, skipped %skipped%, failed %failed%
rem Remove "rem" to shut the computer down 5 minutes after the last job; in
rem those minutes, "shutdown /a" in a command prompt cancels it.
rem shutdown /s /t 300
:finish
popd
if defined codepage chcp %codepage% >nul
exit /b %status%

:jobs
rem Reached with enc.lock open, or to count the jobs.
set "running=yes"
__ENCFUNC__
exit /b

:ENCFUNC
rem %1 = video script, %2 = audio script, %3 = output file in double quotes.
if defined counting (set /a jobs+=1 & goto :eof)
set /a job+=1
rem The output's name as the list gives it. CALL has doubled any ^ in %3 and
rem dropped a lone %, so it is read from the video script's line
rem "# output: NAME" where there is one.
set "out=%~3"
set "line="
for /f "usebackq tokens=1,* delims=:" %%a in ("%~1") do if "%%a"=="# output" if not defined line set "line=%%b"
if defined line set "out=%line:~1%"
if not defined out (
    echo Job %job% of %jobs%: FAILED: the list gives it no output name
    >>enc.log echo FAILED, no output name: job %job%
    set /a failed+=1
    goto :eof
)
for %%o in ("%out%") do set "name=%%~nxo"
for %%o in ("%out%") do set "partial=%%~dpno.partial%%~xo"
rem Names stay in double quotes, where an ampersand or a bracket in them is
rem just a character.
title Job %job% of %jobs%: "%name%"
echo Job %job% of %jobs%: "%out%"
if exist "%out%" (
    echo   already there: skipped
    >>enc.log echo skipped, already there: "%out%"
    set /a skipped+=1
    goto :eof
)
rem What a closed window left.
if exist "%partial%" del /f /q "%partial%"
rem Your encoder, with the options it needs:
"%ENCODER%" --video %1 --audio %2 --output "%partial%"
set "code=%errorlevel%"
if "%code%"=="0" ren "%partial%" "%name%"
if "%code%"=="0" if exist "%out%" if not exist "%partial%" (
    echo   done
    >>enc.log echo done: "%out%"
    set /a done+=1
    goto :eof
)
if "%code%"=="0" set "code=0, but its output could not be renamed"
if exist "%partial%" del /f /q "%partial%"
echo   FAILED: the encoder ended with %code%
>>enc.log echo FAILED, the encoder ended with %code%: "%out%"
set /a failed+=1
goto :eof
