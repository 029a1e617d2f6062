#!/usr/bin/env python3
"""Runs encprep, the file-system floor and a straightforward baseline side by
side and prints a Markdown table of median wall time, user and system CPU,
peak memory and the ratio of wall time to the floor.

    cmake --workflow --preset bench && python3 bench/run.py

Options: --sizes 1000,10000,100000  --dense-sizes 1000,10000  --runs 5
         --modes fresh,overwrite  --programs encprep,floor,baseline
         --callgrind (user-space instructions per job of the programs but the
         floor)  --million  --work DIR
         --build DIR (the programs' build folder, build/bench by default)
         --keep (a new fresh folder every run, all removed after the row)

--keep is for ext4 without a journal, as on the VM the figures in docs/performance.md come
from: it does not reuse an inode freed in the last minute (five more while the
inode's table block is unwritten) and looks at each such inode again whenever
it allocates one. A fresh run soon after the previous run's folder was removed
spent up to twenty times as long in the kernel here, by how much had been
removed before it. With --keep nothing is removed until a row is done; leave
a minute or two between invocations.

"paired" is the median over runs of the program's wall time over the
floor's in the same round, which a load that drifts between rounds blurs less
than the ratio of the medians ("wall / floor").
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys

import workload

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
INPUTS = ["list", "template.v.avs", "template.a.avs", "template.bat"]


def use_build(build):
    """Takes the programs from the build folder `build`."""
    global PROGRAMS, MEASURE
    PROGRAMS = {
        "encprep": [os.path.join(build, "encprep")],
        "floor": [os.path.join(build, "bench", "encprep_floor")],  # + manifest
        "baseline": [os.path.join(build, "bench", "encprep_baseline")],
    }
    MEASURE = os.path.join(build, "bench", "encprep_measure")


use_build(os.path.join(ROOT, "build", "bench"))


def run(argv, cwd):
    """Wall seconds, user seconds, system seconds, peak RSS in KiB."""
    done = subprocess.run([MEASURE] + argv, cwd=cwd, stdout=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit(f"{argv[0]} failed in {cwd}")
    wall, user, system, rss = done.stdout.split()
    return float(wall), float(user), float(system), int(rss)


def outputs(folder):
    return sorted(name for name in os.listdir(folder) if name not in INPUTS)


def fresh_folder(path, source):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)
    for name in INPUTS:
        shutil.copy(os.path.join(source, name), path)


def prepare(work, kind, n, keep):
    """Writes the workload, checks that the baseline writes the same bytes as
    encprep, and writes the floor's manifest of names and sizes."""
    source = os.path.join(work, f"{kind}-{n}", "input")
    workload.write(source, n, kind)
    ref = os.path.join(work, f"{kind}-{n}", "ref")
    check = os.path.join(work, f"{kind}-{n}", "check")
    fresh_folder(ref, source)
    fresh_folder(check, source)
    run(PROGRAMS["encprep"], ref)
    run(PROGRAMS["baseline"], check)
    names = outputs(ref)
    if names != outputs(check) or any(
            open(os.path.join(ref, f), "rb").read() != open(os.path.join(check, f), "rb").read()
            for f in names):
        sys.exit(f"baseline and encprep disagree on {kind} N={n}")
    manifest = os.path.join(work, f"{kind}-{n}", "manifest")
    # The floor creates the files in the order a run does: the video scripts,
    # the audio scripts, then enc.bat.
    order = {".v.avs": 0, ".a.avs": 1}
    names.sort(key=lambda name: (order.get(name[-6:], 2), len(name), name))
    with open(manifest, "w") as f:
        for name in names:
            f.write(f"{name} {os.path.getsize(os.path.join(ref, name))}\n")
    if not keep:
        shutil.rmtree(check)
        shutil.rmtree(ref)
    return source, manifest


def measure(work, kind, n, runs, modes, names, keep):
    source, manifest = prepare(work, kind, n, keep)
    rows = []
    for mode in modes:
        samples = {name: [] for name in names}
        folders = {name: os.path.join(work, f"{kind}-{n}", name) for name in names}
        order = list(names)
        for r in range(runs + (1 if mode == "overwrite" else 0)):
            k = r % len(order)
            for name in order[k:] + order[:k]:  # alternate who goes first
                folder = folders[name]
                if mode == "fresh" and keep:
                    folder = f"{folder}-{r}"
                if mode == "fresh" or not os.path.isdir(folder):
                    fresh_folder(folder, source)
                os.sync()
                argv = PROGRAMS[name] + ([manifest] if name == "floor" else [])
                sample = run(argv, folder)
                # In overwrite mode the first run only leaves the outputs behind.
                if mode == "fresh" or r > 0:
                    samples[name].append(sample)
        if not keep:
            for name in names:
                shutil.rmtree(folders[name])
        floor = statistics.median(s[0] for s in samples["floor"])
        for name, s in samples.items():
            wall = statistics.median(x[0] for x in s)
            paired = statistics.median(x[0] / f[0] for x, f in zip(s, samples["floor"]))
            rows.append((kind, n, mode, name, wall, statistics.median(x[1] for x in s),
                         statistics.median(x[2] for x in s), max(x[3] for x in s) / 1024,
                         wall / floor, paired,
                         os.path.getsize(os.path.join(source, "list")) / 2**20))
    shutil.rmtree(os.path.dirname(source))
    return rows


def instructions(argv, folder):
    out = os.path.join(folder, "callgrind.out")
    subprocess.run(["valgrind", "--tool=callgrind", f"--callgrind-out-file={out}"] + argv,
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(out) as f:
        for line in f:
            if line.startswith("totals:") or line.startswith("summary:"):
                total = int(line.split()[1])
    os.remove(out)
    return total


def callgrind(work, kind, sizes, names):
    """User-space instructions per job: (count at N - count at N = 0) / N, so
    that process start-up, the same for every N, does not blur the figure."""
    rows = []
    for name in names:
        counts = {}
        for n in [0] + sizes:
            folder = os.path.join(work, f"cg-{kind}-{n}")
            workload.write(folder, n, kind)
            counts[n] = instructions(PROGRAMS[name], folder)
            shutil.rmtree(folder)
        for n in sizes:
            rows.append((kind, n, name, counts[n], (counts[n] - counts[0]) / n))
    return rows


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sizes", default="1000,10000,100000")
    parser.add_argument("--dense-sizes", default="1000,10000")
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--modes", default="fresh,overwrite")
    parser.add_argument("--programs", default="encprep,floor,baseline")
    parser.add_argument("--build", default=os.path.join(ROOT, "build", "bench"))
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--callgrind", action="store_true")
    parser.add_argument("--million", action="store_true")
    parser.add_argument("--work", default=os.path.join(ROOT, "build", "bench-work"))
    args = parser.parse_args()
    sizes = [int(x) for x in args.sizes.split(",") if x]
    dense = [int(x) for x in args.dense_sizes.split(",") if x]
    modes = [x for x in args.modes.split(",") if x]
    if not modes or any(mode not in ("fresh", "overwrite") for mode in modes):
        sys.exit("--modes takes fresh, overwrite or both")
    names = [x for x in args.programs.split(",") if x]
    if "floor" not in names or any(name not in PROGRAMS for name in names):
        sys.exit("--programs takes the floor and any of encprep, baseline")
    use_build(os.path.abspath(args.build))
    os.makedirs(args.work, exist_ok=True)

    print("| templates | N | folder | program | wall s | user s | sys s | peak MiB "
          "| wall / floor | paired | list MiB |")
    print("|---|---:|---|---|---:|---:|---:|---:|---:|---:|---:|")
    for kind, ns in (("realistic", sizes), ("dense", dense)):
        for n in ns:
            for row in measure(args.work, kind, n, args.runs, modes, names, args.keep):
                print("| %s | %d | %s | %s | %.3f | %.3f | %.3f | %.1f | %.3f | %.3f | %.1f |"
                      % row, flush=True)

    if args.million:
        source, _ = prepare(args.work, "realistic", 1_000_000, args.keep)
        folder = os.path.join(args.work, "million")
        fresh_folder(folder, source)
        os.sync()
        wall, user, sys_, rss = run(PROGRAMS["encprep"], folder)
        print(f"\nN = 1,000,000 (realistic, fresh folder): wall {wall:.1f} s, user {user:.2f} s, "
              f"system {sys_:.1f} s, peak {rss / 1024:.1f} MiB, list "
              f"{os.path.getsize(os.path.join(source, 'list')) / 2**20:.1f} MiB", flush=True)
        shutil.rmtree(folder)
        shutil.rmtree(os.path.dirname(source))

    if args.callgrind:
        print("\n| templates | N | program | instructions | per job (less N = 0) |")
        print("|---|---:|---|---:|---:|")
        for kind, ns in (("realistic", [1000, 100000]), ("dense", [1000, 10000])):
            for row in callgrind(args.work, kind, ns, [x for x in names if x != "floor"]):
                print("| %s | %d | %s | %d | %.0f |" % row, flush=True)


if __name__ == "__main__":
    main()
