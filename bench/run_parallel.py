#!/usr/bin/env python3
"""Several encodes at once: the wall time of a night of JOBS jobs (8 by
default) whose encoder keeps one core busy for about 2 s each, with
--parallel 2 against --parallel 1, in paired rounds.

    cmake --workflow --preset bench && python3 bench/run_parallel.py

On a machine with two free cores the floor of the ratio is 0.5 (each slot
gets a core of its own); the goal is 0.6 at most. Each round prepares a
fresh folder with encprep and runs both nights in turn (which one first
alternates), console output to /dev/null. Linux only.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def night(exe, jobs, parallel):
    """The wall time of one night at `parallel`, in a fresh folder."""
    with tempfile.TemporaryDirectory(prefix="encprep-parallel-") as top:
        job, out = os.path.join(top, "job"), os.path.join(top, "out")
        shutil.copytree(os.path.join(ROOT, "examples"), job)
        os.mkdir(out)
        with open(os.path.join(job, "list"), "w") as f:
            for i in range(jobs):
                f.write(f"/capture/{i}.ts\tTrim(0, {i})\t{out}/{i:06d}.mkv\n")
        subprocess.run([exe["encprep"]], cwd=job, check=True)
        command = [exe["run"], "enc.bat", "--parallel", str(parallel), "--",
                   exe["encoder"], "--video", "{video}", "--audio", "{audio}",
                   "--output", "{output}"]
        start = time.perf_counter()
        subprocess.run(command, cwd=job, check=True, stdout=subprocess.DEVNULL)
        took = time.perf_counter() - start
        if len(os.listdir(out)) != jobs:
            raise SystemExit("the night did not encode every job")
        return took


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--jobs", type=int, default=8)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    exe = {name: os.path.join(args.build, path) for name, path in {
        "encprep": "encprep", "run": "encprep-run",
        "encoder": "bench/encprep_busy_encoder"}.items()}

    ones, twos = [], []
    for round_ in range(args.rounds):
        order = (1, 2) if round_ % 2 == 0 else (2, 1)
        times = {n: night(exe, args.jobs, n) for n in order}
        ones.append(times[1])
        twos.append(times[2])
    ratios = [t / o for o, t in zip(ones, twos)]
    print(f"{args.jobs} jobs, {args.rounds} rounds, {os.cpu_count()} cores")
    print(f"--parallel 1: median {statistics.median(ones):.2f} s; "
          f"--parallel 2: median {statistics.median(twos):.2f} s")
    print(f"ratio (2 at once / 1 at a time): median {statistics.median(ratios):.3f} "
          f"(rounds: {', '.join(f'{r:.3f}' for r in ratios)}; floor 0.5, goal 0.6 at most)")


if __name__ == "__main__":
    main()
