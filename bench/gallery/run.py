#!/usr/bin/env python3
"""Gallery benchmark: 25 participants with synthetic video in the gallery, under Xvfb,
for a number of seconds per run; the median of several runs of: frames received and
painted per second per tile (the slowest tile and the mean), the CPU of the process in
cores and its resident memory. Targets: every tile painted at >= 14 fps, <= 1 core,
<= 200 MiB."""
import argparse, os, statistics, sys

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from xvfb import run_json_runs  # noqa: E402


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(top, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--participants", type=int, default=25)
    args = ap.parse_args()
    binary = os.path.join(args.build, "bench", "gallerybench")
    results = run_json_runs(binary, ["--seconds", str(args.seconds), "--participants", str(args.participants)],
                            args.runs)

    def med(f):
        return statistics.median(f(r) for r in results)

    slowest_painted = med(lambda r: min(r["painted_fps"]))
    mean_painted = med(lambda r: statistics.mean(r["painted_fps"]))
    slowest_received = med(lambda r: min(r["received_fps"]))
    mean_received = med(lambda r: statistics.mean(r["received_fps"]))
    cores = med(lambda r: r["cores"])
    rss = med(lambda r: r["rss_kib"]) / 1024
    peak = med(lambda r: r["peak_rss_kib"]) / 1024
    print(f"runs: {len(results)} x {args.seconds} s, tiles: {results[0]['tiles']}")
    print(f"frames received per tile: {mean_received:.1f}/s mean, {slowest_received:.1f}/s slowest")
    print(f"frames painted per tile:  {mean_painted:.1f}/s mean, {slowest_painted:.1f}/s slowest (target >= 14)")
    print(f"CPU: {cores:.2f} cores (target <= 1)")
    print(f"resident memory: {rss:.0f} MiB, peak {peak:.0f} MiB (target <= 200)")
    ok = slowest_painted >= 14 and cores <= 1 and peak <= 200
    print("targets met" if ok else "targets NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
