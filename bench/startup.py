#!/usr/bin/env python3
"""Start-up benchmark: time from process start until the login window is shown, and
resident memory at that moment, over several runs under Xvfb (median)."""
import argparse, os, shutil, statistics, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from xvfb import start_xvfb, x_environment  # noqa: E402

def run_once(binary, custom, display):
    app = tempfile.mkdtemp(prefix="orvbench-")
    runtime = tempfile.mkdtemp(prefix="orvbench-rt-")
    try:
        shutil.copytree(custom, os.path.join(app, "custom"))
        env = x_environment(display, ORVMEETING_APP_DIR=app, XDG_RUNTIME_DIR=runtime)
        logs = os.path.join(app, "custom", "logs")
        start = time.monotonic()
        proc = subprocess.Popen([binary], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        shown, rss = None, None
        deadline = start + 20
        while time.monotonic() < deadline and shown is None:
            if os.path.isdir(logs):
                for name in os.listdir(logs):
                    if name.endswith(".txt"):
                        with open(os.path.join(logs, name), "rb") as f:
                            if b"login window shown" in f.read():
                                shown = time.monotonic() - start
            if shown is None:
                time.sleep(0.002)
        if shown is not None:
            with open(f"/proc/{proc.pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        rss = int(line.split()[1])
        proc.kill()
        proc.wait()
        return shown, rss
    finally:
        shutil.rmtree(app, ignore_errors=True)
        shutil.rmtree(runtime, ignore_errors=True)

def main():
    top = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(top, "build"))
    ap.add_argument("--runs", type=int, default=9)
    args = ap.parse_args()
    binary = os.path.join(args.build, "app", "orvmeeting")
    xvfb, display = start_xvfb()
    if display == ":":
        print("Xvfb did not start", file=sys.stderr)
        return 1
    try:
        results = [run_once(binary, os.path.join(top, "custom"), display) for _ in range(args.runs)]
    finally:
        xvfb.kill()
    times = [t for t, _ in results if t is not None]
    rss = [r for _, r in results if r is not None]
    if not times:
        print("the login window was never shown", file=sys.stderr)
        return 1
    print(f"runs: {len(times)}/{args.runs}")
    print(f"median time to login window: {statistics.median(times) * 1000:.1f} ms")
    print(f"median resident memory: {statistics.median(rss) / 1024:.1f} MiB")
    return 0

if __name__ == "__main__":
    sys.exit(main())
