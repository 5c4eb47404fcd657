#!/usr/bin/env python3
"""Chat benchmark: 5000 messages arriving at 200 per second while the chat panel is open,
under Xvfb; the median of several runs of the GUI thread's longest stall and its 99th
percentile (heartbeat gaps of a 5 ms timer) and the growth of resident memory per message.
Target: no stall over 50 ms."""
import argparse, os, statistics, sys
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from xvfb import run_json_runs  # noqa: E402


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(top, "build"))
    ap.add_argument("--runs", type=int, default=3)
    ap.add_argument("--messages", type=int, default=5000)
    ap.add_argument("--rate", type=int, default=200)
    args = ap.parse_args()
    binary = os.path.join(args.build, "bench", "chatbench")
    results = run_json_runs(binary, ["--messages", str(args.messages), "--rate", str(args.rate)], args.runs,
                            app_custom=os.path.join(args.build, "app", "custom"))

    def med(key):
        return statistics.median(r[key] for r in results)

    print(f"runs: {len(results)}, {args.messages} messages at {args.rate}/s each, "
          f"{med('seconds'):.1f} s, {results[0]['rows']} rows")
    print(f"GUI stall: longest {med('longest_gap_ms'):.1f} ms, 99th percentile {med('p99_gap_ms'):.1f} ms "
          f"(5 ms heartbeat; target: none over 50 ms)")
    print(f"resident memory: {med('rss_start_kib') / 1024:.0f} -> {med('rss_end_kib') / 1024:.0f} MiB, "
          f"{med('bytes_per_message'):.0f} bytes per message")
    ok = med("longest_gap_ms") <= 50
    print("target met" if ok else "target NOT met")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
