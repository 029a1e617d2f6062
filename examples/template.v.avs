# Video script written by encprep for __OUTFILE__
DirectShowSource("__INFILE__", audio=false)
__TIMETRIM__
Spline36Resize(1280, 720)
