#!/usr/bin/env python3
"""encprep-run's own cost per job: a night of JOBS jobs (10,000 by default)
with an encoder that exits at once, against the floor of starting that
encoder as often with nothing around it.

    cmake --workflow --preset bench && python3 bench/run_night.py

Each round prepares a fresh folder with encprep, then times encprep-run
(console output to /dev/null) and spawn_floor in turn; the figure is the
median of the rounds' (runner - floor) / JOBS. Linux only.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--jobs", type=int, default=10000)
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    exe = {name: os.path.join(args.build, path) for name, path in {
        "encprep": "encprep", "run": "encprep-run",
        "encoder": "bench/encprep_instant_encoder", "floor": "bench/encprep_spawn_floor"}.items()}

    runner_times, floor_times = [], []
    for _ in range(args.rounds):
        with tempfile.TemporaryDirectory(prefix="encprep-night-") as top:
            job, out, floor_out = (os.path.join(top, d) for d in ("job", "out", "floor"))
            shutil.copytree(os.path.join(ROOT, "examples"), job)
            os.mkdir(out)
            os.mkdir(floor_out)
            with open(os.path.join(job, "list"), "w") as f:
                for i in range(args.jobs):
                    f.write(f"/capture/{i}.ts\tTrim(0, {i})\t{out}/{i:06d}.mkv\n")
            subprocess.run([exe["encprep"]], cwd=job, check=True)
            command = [exe["run"], "enc.bat", "--", exe["encoder"], "--video", "{video}",
                       "--audio", "{audio}", "--output", "{output}"]
            start = time.perf_counter()
            subprocess.run(command, cwd=job, check=True, stdout=subprocess.DEVNULL)
            runner_times.append(time.perf_counter() - start)
            if len(os.listdir(out)) != args.jobs:
                raise SystemExit("the night did not encode every job")
            start = time.perf_counter()
            subprocess.run([exe["floor"], str(args.jobs), exe["encoder"], floor_out], cwd=job,
                           check=True)
            floor_times.append(time.perf_counter() - start)

    per_job = [(r - f) / args.jobs * 1000 for r, f in zip(runner_times, floor_times)]
    print(f"{args.jobs} jobs, {args.rounds} rounds")
    print(f"encprep-run: median {statistics.median(runner_times):.2f} s, "
          f"floor: median {statistics.median(floor_times):.2f} s")
    print(f"runner's own cost per job: median {statistics.median(per_job):.3f} ms "
          f"(rounds: {', '.join(f'{v:.3f}' for v in per_job)})")


if __name__ == "__main__":
    main()
