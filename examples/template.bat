@echo off
rem encprep writes enc.bat from this file: one call line per job in place of
rem the marker below. Double-click enc.bat: encprep-run.exe beside it runs
rem the jobs (see "encprep-run.exe --help" and the README).
rem
rem Set ENCODER to the full path of your encoder's program (an .exe, or the
rem .cmd or .bat it ships); its options go on the line that starts
rem encprep-run.exe, where {video}, {audio} and {output} stand for a job's
rem scripts and the file it encodes to.
set "ENCODER=C:\Program Files\Encoder\encoder.exe"
rem How many jobs encode at once: 1, or more when your encoder uses one core
rem of several (each job's encoder then writes its messages to a file
rem enc.job-N.NAME.txt, kept when the job fails).
set "PARALLEL=1"
rem
rem - "Job 2 of 5" and the output's name show in the window, and in its title
rem   with the time left.
rem - A job encodes to NAME.partial.EXT and is renamed to NAME.EXT only when
rem   the encoder ends with 0; a job whose output is there is skipped, so run
rem   enc.bat again after a failure and it encodes only what is missing.
rem - enc.log notes every job; a summary names the failed ones. enc.bat ends
rem   with 0 only when no job failed.
rem - To shut the computer down after the last job, add --shutdown after
rem   "%~f0" below, or create shutdown.txt in this folder during the night.
rem - To start no more jobs, create stop.txt in this folder during the
rem   night: the running ones finish first (Ctrl+C stops them as well, and
rem   they run again next time).
rem - Encoders run at below-normal priority, so the computer stays usable;
rem   add --priority normal after "%~f0" to change that. An encoder that
rem   uses no CPU and writes nothing for 30 minutes is stopped and its job
rem   fails (--stall MINUTES changes the time, --stall 0 turns it off).
rem - Run encprep.exe again after any change to list or the templates:
rem   encprep-run.exe runs no job of an enc.bat the list no longer gives.
rem The next line runs the night, so that cmd reads no further line of enc.bat
rem meanwhile (encprep-run.exe reads enc.bat once), then goes on below the
rem jobs, keeping the runner's status: 0 all done, 1 a job failed or did not
rem run, 2 none ran.
"%~dp0encprep-run.exe" "%~f0" --parallel %PARALLEL% -- "%ENCODER%" --video {video} --audio {audio} --output {output} & if errorlevel 2 (set "ENCPREP_STATUS=2" & goto AFTER_JOBS) else if errorlevel 1 (set "ENCPREP_STATUS=1" & goto AFTER_JOBS) else if errorlevel 0 (set "ENCPREP_STATUS=0" & goto AFTER_JOBS) else (set "ENCPREP_STATUS=1" & goto AFTER_JOBS)

__ENCFUNC__
:AFTER_JOBS
rem Lines you put here run once, after the last job.
exit /b %ENCPREP_STATUS%

:ENCFUNC
rem One job, for a call line run by hand: %1 video script, %2 audio script,
rem %3 output file in double quotes.
"%~dp0encprep-run.exe" "%~f0" --job %1 %2 %3 -- "%ENCODER%" --video {video} --audio {audio} --output {output} & if errorlevel 2 (exit /b 2) else if errorlevel 1 (exit /b 1) else if errorlevel 0 (exit /b 0) else exit /b 1
