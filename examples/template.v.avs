# output: __OUTFILE__
# Video script written by encprep; enc.bat takes the output's name from the line above.
DirectShowSource("__INFILE__", audio=false)
__TIMETRIM__
Spline36Resize(1280, 720)
