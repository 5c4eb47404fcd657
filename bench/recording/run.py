#!/usr/bin/env python3
"""Recording benchmark. Mode 0: the local screen recorder records a 1920x1080 X screen
(a private Xvfb whose picture keeps moving) at 15 fps for 60 s. Mode 1: the room's
file exporter mixes 9 participants' cameras in a grid into a 646x484 ".qsf" for 60 s.
Prints for each the CPU the recording process used (in cores) and the frames written
and dropped (a dropped frame repeats the last picture because the next one was not
ready in time)."""
import argparse, os, shutil, subprocess, sys, tempfile, time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from xvfb import start_xvfb, x_environment  # noqa: E402


def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(top, "build"))
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--screen", default="1920x1080x24")
    ap.add_argument("--runs", type=int, default=1)
    ap.add_argument("--tiles", type=int, default=9)
    args = ap.parse_args()
    tool = os.path.join(args.build, "bench", "screenbench")
    xvfb, display = start_xvfb(args.screen)
    env = x_environment(display)
    work = tempfile.mkdtemp(prefix="orvbench-rec-")
    content = subprocess.Popen([tool, "content"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        time.sleep(1)
        for i in range(args.runs):
            out = subprocess.run([tool, "record", os.path.join(work, f"rec{i}.mp4"), str(args.seconds)], env=env,
                                 capture_output=True, text=True, check=True)
            print(out.stdout.strip())
            out = subprocess.run([tool, "mix", os.path.join(work, f"mix{i}.qsf"), str(args.seconds), str(args.tiles)],
                                 env=dict(env, QT_QPA_PLATFORM="offscreen"), capture_output=True, text=True, check=True)
            print(out.stdout.strip())
    finally:
        content.kill()
        xvfb.terminate()
        shutil.rmtree(work, ignore_errors=True)

if __name__ == "__main__":
    main()
