#!/usr/bin/env python3
"""encprep-run at scale: how long a night of JOBS call lines takes to start
its first job, and the runner's memory then (its peak, and what it holds for
the night), against the size of enc.bat.

    cmake --workflow --preset bench && python3 bench/run_scale.py --jobs 100000 1000000

Each size prepares a fresh folder with encprep (outputs named like a long
title), starts encprep-run with an encoder that exits at once, reads
/proc/PID/status when the runner prints "Job 1 of", and ends the night
there. Linux only.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def memory_kib(pid):
    fields = {}
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            name, _, value = line.partition(":")
            if name in ("VmHWM", "VmRSS"):
                fields[name] = int(value.split()[0])
    return fields["VmHWM"], fields["VmRSS"]


def first_job(exe, job, command):
    """Seconds until "Job 1 of", and the runner's peak and held memory then."""
    start = time.perf_counter()
    runner = subprocess.Popen(command, cwd=job, stdout=subprocess.PIPE, start_new_session=True)
    try:
        for line in runner.stdout:
            if line.startswith(b"Job 1 of"):
                took = time.perf_counter() - start
                peak, held = memory_kib(runner.pid)
                return took, peak, held
        raise SystemExit("the night started no job: status %s" % runner.wait())
    finally:
        os.killpg(runner.pid, signal.SIGKILL)
        runner.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--jobs", type=int, nargs="+", default=[100000, 1000000])
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    exe = {name: os.path.join(args.build, path) for name, path in {
        "encprep": "encprep", "run": "encprep-run",
        "encoder": "bench/encprep_instant_encoder"}.items()}

    for jobs in args.jobs:
        with tempfile.TemporaryDirectory(prefix="encprep-scale-") as top:
            job = os.path.join(top, "job")
            shutil.copytree(os.path.join(ROOT, "examples"), job)
            with open(os.path.join(job, "list"), "w") as f:
                for i in range(jobs):
                    f.write(f"/capture/recording {i:07d}.ts\tTrim(0, {i})\t"
                            f"{top}/out/Holiday {i:07d} - the whole evening.mkv\n")
            subprocess.run([exe["encprep"]], cwd=job, check=True)
            batch = os.path.getsize(os.path.join(job, "enc.bat"))
            command = [exe["run"], "enc.bat", "--", exe["encoder"], "--video", "{video}",
                       "--audio", "{audio}", "--output", "{output}"]
            rounds = [first_job(exe, job, command) for _ in range(args.rounds)]
        took = statistics.median(r[0] for r in rounds)
        peak = statistics.median(r[1] for r in rounds) * 1024
        held = statistics.median(r[2] for r in rounds) * 1024
        print(f"{jobs} call lines, enc.bat {batch / 2**20:.1f} MiB: first job after "
              f"{took:.2f} s (rounds: {', '.join(f'{r[0]:.2f}' for r in rounds)}); peak "
              f"{peak / 2**20:.1f} MiB ({peak / batch:.2f} x enc.bat), held "
              f"{held / 2**20:.1f} MiB ({(held - batch) / jobs:.0f} bytes a job beyond enc.bat)")


if __name__ == "__main__":
    main()
