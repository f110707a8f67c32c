#!/usr/bin/env python3
"""Start-up of a headless command as a whole process: `molvaren scenario FILE` run as a user runs
it, from exec to exit, with a fresh data folder each time (in memory, /dev/shm, when there is
one, so that the disk's syncs do not hide the program's own time).

  - wall time of the whole process (median of the runs), its CPU time (user + system, all
    threads) and its page faults (the kernel's minor and major faults: on a small machine each
    costs some microseconds, so first-touched memory shows here),
  - the same for `molvaren --help`, the fixed part of every command (loading, relocation, the
    static initialisers and the exit),
  - how many times faster than real time the file's game time is played by the whole process,
  - the shared libraries the process loads (the dynamic loader's own account, LD_DEBUG=files).

The game time of the file is the lessons benchmark's `game_s` for it (molvaren_bench
--benchmark_filter=lessons/lessonN), read from the build; --game-seconds gives it by hand.

  bench/startup_figures.py [--build build] [--runs 20] [--scenario tests/scenarios/lessons/lesson1.scn]
                           [--data-base DIR] [--list]
"""
import argparse
import json
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def game_seconds(build, scenario):
    m = re.fullmatch(r"lesson([0-9]+)\.scn", os.path.basename(scenario))
    bench = os.path.join(build, "bench", "molvaren_bench")
    if not m or not os.path.exists(bench):
        sys.exit("give --game-seconds: no lessons benchmark for " + scenario)
    out = subprocess.run([bench, "--benchmark_filter=^lessons/lesson%s/" % m.group(1), "--benchmark_format=json",
                          "--benchmark_min_time=0.01"], check=True, capture_output=True, text=True).stdout
    return json.loads(out)["benchmarks"][0]["game_s"]


def loaded_libraries(cmd, env):
    done = subprocess.run(cmd, env=dict(env, LD_DEBUG="files"), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    # Every object the loader maps is announced once as "file=NAME [0];  generating link map".
    return sorted(set(re.findall(r"file=(\S+) \[\d+\];\s+generating link map", done.stderr)))


def timed_runs(command, runs, after_run):
    """Wall time, CPU time and page faults of each of `runs` runs of command(i)."""
    walls, cpus, faults = [], [], []
    for i in range(runs):
        before = resource.getrusage(resource.RUSAGE_CHILDREN)
        t0 = time.perf_counter()
        done = subprocess.run(command(i), stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        walls.append(time.perf_counter() - t0)
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpus.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
        faults.append(after.ru_minflt - before.ru_minflt + after.ru_majflt - before.ru_majflt)
        if done.returncode != 0:
            sys.exit("%s failed:\n%s" % (" ".join(command(i)), done.stdout))
        after_run(i)
    return walls, cpus, faults


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--exe", help="the binary (default: BUILD/molvaren)")
    ap.add_argument("--runs", type=int, default=20)
    ap.add_argument("--scenario", default=os.path.join(here, "..", "tests", "scenarios", "lessons", "lesson1.scn"))
    ap.add_argument("--game-seconds", type=float)
    ap.add_argument("--list", action="store_true", help="print the loaded libraries")
    ap.add_argument("--data-base", help="folder for the data folders (default: /dev/shm, else the temporary folder); "
                    "a folder on disk shows what the preference store's syncs cost")
    args = ap.parse_args()
    exe = args.exe or os.path.join(args.build, "molvaren")
    game_s = args.game_seconds or game_seconds(args.build, args.scenario)
    base = args.data_base or ("/dev/shm" if os.path.isdir("/dev/shm") else None)
    with tempfile.TemporaryDirectory(dir=base) as tmp:
        def command(i):
            return [exe, "scenario", "--data-dir", os.path.join(tmp, "data%d" % i), "--assets",
                    os.path.join(args.build, "assets"), args.scenario]

        def clean(i):
            shutil.rmtree(os.path.join(tmp, "data%d" % i), ignore_errors=True)
        walls, cpus, faults = timed_runs(command, args.runs, clean)
        libs = loaded_libraries(command(args.runs), os.environ)
        help_walls, help_cpus, help_faults = timed_runs(lambda i: [exe, "--help"], args.runs, lambda i: None)
    wall = statistics.median(walls)
    print("molvaren scenario %s, %d runs, %.1f s of game time" % (os.path.basename(args.scenario), args.runs, game_s))
    print("  wall time       median %7.1f ms   (min %.1f, max %.1f)" % (wall * 1e3, min(walls) * 1e3, max(walls) * 1e3))
    print("  CPU time        median %7.1f ms   (user + system, every thread)" % (statistics.median(cpus) * 1e3))
    print("  page faults     median %7d" % statistics.median(faults))
    print("  x real time     median %7.0f      (best run %.0f)" % (game_s / wall, game_s / min(walls)))
    print("  libraries loaded       %4d" % len(libs))
    if args.list:
        for lib in libs:
            print("    " + lib)
    print("molvaren --help, %d runs" % args.runs)
    print("  wall time       median %7.1f ms   (min %.1f)" % (statistics.median(help_walls) * 1e3, min(help_walls) * 1e3))
    print("  CPU time        median %7.1f ms" % (statistics.median(help_cpus) * 1e3))
    print("  page faults     median %7d" % statistics.median(help_faults))


if __name__ == "__main__":
    main()
