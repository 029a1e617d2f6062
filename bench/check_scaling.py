#!/usr/bin/env python3
"""encprep-check's time against the number of its findings, and its peak
memory against the size of the list: both should grow in proportion.

    cmake --workflow --preset bench && python3 bench/check_scaling.py

For n and 4n it writes a folder whose video template holds n mistyped
placeholders on one line each (n findings) and whose list holds n jobs with a
'%' in every output name (n more), and an enc.bat of n call lines from an
earlier list, times encprep-check --all there (every finding printed; median
of --runs) and reads its peak resident size; then the same without findings.
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def folder(path, n, findings=True):
    with open(os.path.join(path, "template.v.avs"), "w") as f:
        f.write("v __INFILE__\n" + ("x __INFILE_ y\n" if findings else "x __INFILE__ y\n") * n)
    with open(os.path.join(path, "template.a.avs"), "w") as f:
        f.write("a __INFILE__\n")
    with open(os.path.join(path, "template.bat"), "w") as f:
        f.write("@echo off\r\n__ENCFUNC__\r\ngoto :eof\r\n:ENCFUNC\r\n")
    with open(os.path.join(path, "list"), "w") as f:
        for i in range(n):
            percent = " 100%" if findings else ""
            f.write(f"D:\\capture\\clip {i}.ts\tTrim(0, {i})\tE:\\encoded\\clip {i}{percent}.mkv\n")
    with open(os.path.join(path, "enc.bat"), "w", newline="") as f:
        for i in range(n):
            f.write(f'call :ENCFUNC {i:06d}.v.avs {i:06d}.a.avs "E:\\old\\clip {i}.mkv"\r\n')
    return os.path.getsize(os.path.join(path, "list"))


def measure(build, path, runs):
    times, peaks = [], []
    for _ in range(runs):
        done = subprocess.run([os.path.join(build, "bench", "encprep_measure"),
                               os.path.join(build, "encprep-check"), "--all"],
                              cwd=path, stdout=subprocess.PIPE, text=True)
        wall, user, system, rss = done.stdout.splitlines()[-1].split()
        times.append(float(wall))
        peaks.append(int(rss))
    return statistics.median(times), max(peaks)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--n", type=int, default=50000)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    args = parser.parse_args()
    print("| findings | list MiB | check s | peak MiB | peak / list |")
    print("|---:|---:|---:|---:|---:|")
    rows = []
    for findings in (True, False):
        for n in (args.n, 4 * args.n):
            with tempfile.TemporaryDirectory() as path:
                size = folder(path, n, findings)
                seconds, peak_kib = measure(args.build, path, args.runs)
            rows.append(seconds)
            print(f"| {2 * n if findings else 0} | {size / 2**20:.1f} | {seconds:.3f} | "
                  f"{peak_kib / 1024:.1f} | {peak_kib * 1024 / size:.1f} |")
    print(f"\ntime at 4n over time at n: {rows[1] / rows[0]:.2f} with findings, "
          f"{rows[3] / rows[2]:.2f} without (4.00 is linear)")


if __name__ == "__main__":
    sys.exit(main())
