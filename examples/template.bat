@echo off
rem Written by encprep: one call line per job in place of the marker.
setlocal
__ENCFUNC__
echo All jobs done.
goto :eof

:ENCFUNC
rem %1 = video script, %2 = audio script, %3 = output file in double quotes.
rem %~3 is the output file without its quotes, %~n3 its name alone.
echo Encoding %~n3
>>jobs.log echo video=%1 audio=%2 output=%3
rem Put your encoder here, for instance:
rem   encoder --video %1 --audio %2 --output %3
goto :eof
