#!/usr/bin/env python3
"""Figures of the game window at 1920 x 1080 on a virtual display (Xvfb):

  - time from process start to the first frame shown (the first SDL_RenderPresent),
  - resident memory when the screenshot is taken (let the game reach the menu first),
  - CPU time per frame of the main thread: update, submit (draw calls handed to SDL), present,
  - CPU of the whole process (every thread, the GL driver's included) while the game stands at
    the menu, in cores: utime + stime of /proc/<pid>/stat from --idle-from seconds on until a
    quarter second before the screenshot (saving it and closing are no standing still), and how
    many of the frames of that stretch were made again (their draw calls) and drawn.

Each run starts `molvaren --screenshot FILE --after SECONDS` with a fresh data folder; the window
writes its frame costs to the file named by MOLVAREN_FRAME_STATS when it ends.

  bench/window_figures.py [--build build] [--after 8] [--idle-from 5] [--runs 5] [--assets DIR] [--scene NAME]
"""
import argparse
import os
import statistics
import subprocess
import sys
import tempfile
import time


def start_xvfb():
    r, w = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(w), "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"],
        pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    if not number.strip():
        proc.kill()
        sys.exit("Xvfb did not start")
    return proc, ":" + number.decode().strip()


def read_stats(path):
    stats = {"marks": []}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if parts and parts[0] == "mark":
                stats["marks"].append((float(parts[1]), parts[2] == "1", parts[3] == "1"))
            elif len(parts) == 2:
                stats[parts[0]] = parts[1]
            elif len(parts) > 2:
                stats[parts[0]] = dict(zip(parts[1::2], map(float, parts[2::2])))
    return stats


def process_cpu(pid):
    """CPU seconds of every thread of the process so far (utime + stime), None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def run_sampled(cmd, env):
    """Runs the game; returns (status, stderr, start on the monotonic clock, start on the wall
    clock, samples of (monotonic time, CPU seconds of the process) every 50 ms)."""
    t0, wall0 = time.monotonic(), time.time_ns()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    samples = []
    while proc.poll() is None:
        cpu, now = process_cpu(proc.pid), time.monotonic()
        if cpu is not None:
            samples.append((now, cpu))
        time.sleep(0.05)
    err = proc.stderr.read()
    proc.wait()
    return proc.returncode, err, t0, wall0, samples


def cores_between(samples, start, end):
    inside = [s for s in samples if start <= s[0] <= end]
    if len(inside) < 2 or inside[-1][0] <= inside[0][0]:
        return float("nan")
    return (inside[-1][1] - inside[0][1]) / (inside[-1][0] - inside[0][0])


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--build", default=os.path.join(here, "..", "build"))
    ap.add_argument("--after", type=float, default=8.0, help="seconds of play before the screenshot")
    ap.add_argument("--idle-from", type=float, default=5.0, help="seconds after start from which the menu stands still")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--assets", help="assets folder (default: the build's)")
    ap.add_argument("--scene", help="start at this scene (the menu: menu-btn) instead of the start scene")
    args = ap.parse_args()
    exe = os.path.join(args.build, "molvaren")
    xvfb, display = start_xvfb()
    try:
        firsts, rss, peaks, costs, idle, still = [], [], [], [], [], []
        scene = ""
        with tempfile.TemporaryDirectory() as tmp:
            for i in range(args.runs):
                stats_file = os.path.join(tmp, "stats%d" % i)
                cmd = [exe, "--data-dir", os.path.join(tmp, "data%d" % i),
                       "--screenshot", os.path.join(tmp, "shot%d.png" % i), "--after", str(args.after)]
                if args.assets:
                    cmd += ["--assets", args.assets]
                if args.scene:
                    cmd += ["--scene", args.scene]
                env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="dummy", MOLVAREN_FRAME_STATS=stats_file)
                status, err, t0, wall0, samples = run_sampled(cmd, env)
                if status != 0:
                    sys.exit("molvaren failed: " + err)
                s = read_stats(stats_file)
                first_present = (int(s["first_present_ns"]) - wall0) / 1e9
                firsts.append(first_present * 1e3)
                # The game's clock starts about at its first frame; the screenshot is taken when
                # it reaches --after.
                idle_start, idle_end = t0 + args.idle_from, t0 + first_present + args.after - 0.25
                idle.append(cores_between(samples, idle_start, idle_end))
                rss.append(int(s["rss_kb"]) / 1024)
                peaks.append(int(s["peak_rss_kb"]) / 1024)
                costs.append(s)
                marks = [m for m in s["marks"] if idle_start <= m[0] <= idle_end]
                still.append((len(marks), sum(m[1] for m in marks), sum(m[2] for m in marks)))
                scene = s["scene"]
        med = statistics.median
        print("window figures, 1920x1080 on Xvfb, %d runs, screenshot after %.1f s in scene '%s'" %
              (args.runs, args.after, scene))
        print("  time to first frame   median %6.1f ms   (min %.1f, max %.1f)" % (med(firsts), min(firsts), max(firsts)))
        print("  resident memory       median %6.1f MB   (peak %.1f MB)" % (med(rss), max(peaks)))
        for key, label in (("update_ms", "update"), ("submit_ms", "submit"), ("update_submit_ms", "update+submit"),
                           ("present_ms", "present")):
            print("  CPU %-14s    mean %6.3f ms   p95 %6.3f ms" %
                  (label, med([c[key]["mean"] for c in costs]), med([c[key]["p95"] for c in costs])))
        print("  frames drawn          median %6.0f of %.0f" %
              (med([float(c.get("drawn_frames", c["frames"])) for c in costs]), med([float(c["frames"]) for c in costs])))
        print("  whole process at the menu, from %.1f s to the screenshot: median %.3f cores   (min %.3f, max %.3f)" %
              (args.idle_from, med(idle), min(idle), max(idle)))
        print("  frames from %.1f s on   median %.0f, of them made again %.0f, drawn %.0f" %
              (args.idle_from, med([f[0] for f in still]), med([f[1] for f in still]), med([f[2] for f in still])))
    finally:
        xvfb.terminate()
        xvfb.wait()


if __name__ == "__main__":
    main()
