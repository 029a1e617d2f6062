#!/usr/bin/env python3
"""encprep-check's peak memory against the size of the list, with a finding
on every line of it: it should stay within twice the list, however many
lines have findings, with or without --all.

    cmake --workflow --preset bench && python3 bench/check_memory.py

For each size it writes a folder of n jobs whose output names all hold '%'
(one warning a line) and clean templates, without an enc.bat and with one of
n call lines from an earlier list (as a folder looks before a run with a
changed list), and runs encprep-check there without and with --all (the
report goes to /dev/null); then the same without the '%'. Peak is the
resident size wait4 reports; a list of one job shows what the program takes
whatever its input.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def folder(path, n, findings, old_batch):
    with open(os.path.join(path, "template.v.avs"), "w") as f:
        f.write("v __INFILE__ __TIMETRIM__\n# output: __OUTFILE__\n")
    with open(os.path.join(path, "template.a.avs"), "w") as f:
        f.write("a __INFILE__ __TIMETRIM__\n")
    with open(os.path.join(path, "template.bat"), "w", newline="") as f:
        f.write("@echo off\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\necho \"%~3\"\r\nexit /b\r\n")
    percent = " 100%" if findings else ""
    with open(os.path.join(path, "list"), "w", newline="") as f:
        for i in range(n):
            f.write(f"D:\\capture\\clip {i}.ts\tTrim(0, {i})\tE:\\encoded\\clip {i}{percent}.mkv\r\n")
    if old_batch:
        with open(os.path.join(path, "enc.bat"), "w", newline="") as f:
            for i in range(n):
                f.write(f'call :ENCFUNC {i:06d}.v.avs {i:06d}.a.avs "E:\\old\\clip {i}.mkv"\r\n')
    batch = os.path.join(path, "enc.bat")
    return os.path.getsize(os.path.join(path, "list")), os.path.getsize(batch) if old_batch else 0


def measure(build, path, runs, options):
    # The report goes to /dev/null through a shell that becomes the check
    # (exec), so that the peak is the check's own.
    command = [os.path.join(build, "bench", "encprep_measure"), "/bin/sh", "-c",
               'exec "$0" "$@" >/dev/null', os.path.join(build, "encprep-check"), *options]
    walls, users, peaks = [], [], []
    for _ in range(runs):
        done = subprocess.run(command, cwd=path, stdout=subprocess.PIPE, text=True)
        wall, user, system, rss = done.stdout.split()
        walls.append(float(wall))
        users.append(float(user))
        peaks.append(int(rss))
    return statistics.median(walls), statistics.median(users), max(peaks)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="100000,1000000",
                        help="numbers of list lines, comma-separated")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as path:
        folder(path, 1, False, False)
        _, _, peak_kib = measure(args.build, path, args.runs, [])
    print(f"A list of one job: peak {peak_kib / 1024:.1f} MiB.\n")
    print("| lines | findings a line | enc.bat | options | list MiB | enc.bat MiB | wall s "
          "| user s | peak MiB | peak / list |")
    print("|---:|---:|---|---|---:|---:|---:|---:|---:|---:|")
    for n in (int(s) for s in args.sizes.split(",") if s):
        for findings, old_batch in ((True, False), (True, True), (False, False), (False, True)):
            with tempfile.TemporaryDirectory() as path:
                size, batch_size = folder(path, n, findings, old_batch)
                for options in ([], ["--all"]):
                    wall, user, peak_kib = measure(args.build, path, args.runs, options)
                    print(f"| {n} | {1 if findings else 0} | {'earlier' if old_batch else 'none'} | "
                          f"{' '.join(options) or '-'} | {size / 2**20:.1f} | "
                          f"{batch_size / 2**20:.1f} | {wall:.3f} | {user:.3f} | {peak_kib / 1024:.1f} | "
                          f"{peak_kib * 1024 / size:.2f} |", flush=True)


if __name__ == "__main__":
    sys.exit(main())
