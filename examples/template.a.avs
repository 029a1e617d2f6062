# Audio script written by encprep for __OUTFILE__
DirectShowSource("__INFILE__", video=false)
__TIMETRIM__
Normalize()
