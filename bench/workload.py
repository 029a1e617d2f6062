#!/usr/bin/env python3
"""Writes a benchmark workload: a job list of N jobs and a template set.

    workload.py DIR N [realistic|dense]

The list has realistic Windows paths with spaces and non-ASCII names and CR LF
line ends. "realistic" templates are about 1.5 KB (video), 0.6 KB (audio) and
1 KB (batch, one marker); "dense" swaps in a video template of about 8 KB with
a few hundred placeholders among near misses.
"""
import os
import random
import sys

SHOWS = ["Tatort", "Die Sendung mit der Maus", "Café Müller", "Ölpreis – Dokumentation",
         "Mañana en Málaga", "Weißwurst & Brezn", "Évasion à Paris", "Nachtcafé"]

VIDEO = """# Video script written by encprep
# Source: __INFILE__
# Target: __OUTFILE__
SetMemoryMax(2048)
SetFilterMTMode("DEFAULT_MT_MODE", 2)
LoadPlugin("C:\\Program Files (x86)\\AviSynth+\\plugins64+\\LSMASHSource.dll")
LoadPlugin("C:\\Program Files (x86)\\AviSynth+\\plugins64+\\mvtools2.dll")
LoadPlugin("C:\\Program Files (x86)\\AviSynth+\\plugins64+\\masktools2.dll")
LoadPlugin("C:\\Program Files (x86)\\AviSynth+\\plugins64+\\RgTools.dll")
Import("C:\\Program Files (x86)\\AviSynth+\\plugins64+\\QTGMC.avsi")
LWLibavVideoSource("__INFILE__", cache=true, cachefile="__INFILE__.lwi", threads=1)
AssumeTFF()
__TIMETRIM__
ConvertToYV12(interlaced=true)
QTGMC(Preset="Slower", EdiThreads=2, SourceMatch=3, Lossless=2, Sharpness=0.4, TR2=1)
SelectEven()
Crop(8, 4, -8, -4)
Spline64Resize(1280, 720)
# Denoise gently; the broadcast has visible grain in dark scenes.
super = MSuper(pel=2, sharp=1)
bv1 = MAnalyse(super, isb=true, delta=1, overlap=4)
fv1 = MAnalyse(super, isb=false, delta=1, overlap=4)
bv2 = MAnalyse(super, isb=true, delta=2, overlap=4)
fv2 = MAnalyse(super, isb=false, delta=2, overlap=4)
MDegrain2(super, bv1, fv1, bv2, fv2, thSAD=300)
# Deband and limit to TV range before handing the frames to the encoder.
Levels(16, 1.0, 235, 16, 235, coring=false)
Prefetch(4)
# Settings checked for this series: field order top first, 25 frames per second
# after deinterlacing, crop values measured on the opening titles. Change the
# trim above when a recording starts early or runs into the next programme.
"""

AUDIO = """# Audio script written by encprep
# Source: __INFILE__
LoadPlugin("C:\\Program Files (x86)\\AviSynth+\\plugins64+\\LSMASHSource.dll")
LWLibavAudioSource("__INFILE__", stream_index=-1, cache=true)
__TIMETRIM__
ConvertAudioToFloat()
Normalize(0.98)
ResampleAudio(48000)
ConvertAudioTo16bit()
# Output goes to __OUTFILE__ with the video stream.
# Recordings carry stereo AAC at 48 kHz; some older ones carry MP2 at 44.1 kHz,
# which ResampleAudio above brings to the rate the muxer expects. Normalize is
# applied after the trim so that adverts cut away do not set the level.
"""

BATCH = """@echo off
rem Encoding batch written by encprep: one call line per job below.
setlocal enableextensions
set ENCODER=C:\\Tools\\encoder\\encoder.exe
set AUDIOENC=C:\\Tools\\audio\\audioenc.exe
set MUXER=C:\\Tools\\mux\\muxer.exe
if not exist "%ENCODER%" echo Encoder missing & exit /b 1

__ENCFUNC__

echo All jobs done.
rem Jobs that failed left their .video and .audio files behind: look for them
rem next to the outputs, fix the script, and run its call line again by hand.
rem The scripts are numbered by line in the job list, from 000000 upwards.
goto :eof

:ENCFUNC
rem %1 video script, %2 audio script, %3 output file (quoted)
echo Encoding %~n3
"%ENCODER%" --preset slow --crf 20 --tune film --output "%~dpn3.video" %1
if errorlevel 1 goto :eof
"%AUDIOENC%" --bitrate 192 --input %2 --output "%~dpn3.audio"
if errorlevel 1 goto :eof
"%MUXER%" --output %3 "%~dpn3.video" "%~dpn3.audio"
del "%~dpn3.video" "%~dpn3.audio"
goto :eof
"""

NEAR_MISSES = ["__INFILE_", "_INFILE__", "__infile__", "__OUTFIL__", "__OUTFILE_",
               "__TIMETRIM_", "__TIMETRIMM", "__ENCFUNC__", "____", "__IN__"]
PLACEHOLDERS = ["__INFILE__", "__OUTFILE__", "__TIMETRIM__"]


def dense_video(rng):
    lines = ["# Dense template: placeholders among near misses"]
    size = 0
    while size < 8000:
        words = [rng.choice(PLACEHOLDERS) if rng.random() < 0.5 else rng.choice(NEAR_MISSES)
                 for _ in range(4)]
        line = "Subtitle(\"" + " ".join(words) + "\", align=8)"
        lines.append(line)
        size += len(line) + 2
    return "\r\n".join(lines) + "\r\n"


def crlf(text):
    return text.replace("\n", "\r\n")


def job_line(rng, i):
    show = rng.choice(SHOWS)
    episode = f"{show} – Folge {i % 997:03d} ({2000 + i % 26})"
    start = rng.randrange(0, 5000)
    infile = f"D:\\Aufnahmen\\Fernsehen\\{show}\\{episode}.ts"
    trim = f"Trim({start}, {start + rng.randrange(20000, 90000)})"
    outfile = f"E:\\Encodes\\{show}\\{episode} [720p].mkv"
    return f"{infile}\t{trim}\t{outfile}\r\n"


def write(dirname, n, kind="realistic"):
    os.makedirs(dirname, exist_ok=True)
    rng = random.Random(20261211)
    with open(os.path.join(dirname, "list"), "wb") as f:
        f.write("".join(job_line(rng, i) for i in range(n)).encode("utf-8"))
    video = dense_video(rng) if kind == "dense" else crlf(VIDEO)
    for name, text in (("template.v.avs", video), ("template.a.avs", crlf(AUDIO)),
                       ("template.bat", crlf(BATCH))):
        with open(os.path.join(dirname, name), "wb") as f:
            f.write(text.encode("utf-8"))


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    write(sys.argv[1], int(sys.argv[2]), sys.argv[3] if len(sys.argv) == 4 else "realistic")
