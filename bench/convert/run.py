#!/usr/bin/env python3
"""Conversion benchmark: a mix recording (FFV1 and PCM in Matroska, as the meeting
engine writes it) converted to MP4 by the converter library, against Debian's ffmpeg
command line encoding the same input with the same codec and settings (libx264
preset veryfast, CRF 23, a key frame a second; AAC 64 kbit/s). Runs the two in turn
and prints the medians of wall time and CPU time (user + system) and the medians of
the ratios, run by run."""
import argparse, os, resource, shutil, statistics, subprocess, sys, tempfile, time

def timed(cmd):
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    wall = time.monotonic() - start
    err = proc.stderr.read().decode(errors="replace")
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{cmd[0]} failed: {err}")
    return wall, usage.ru_utime + usage.ru_stime

def main():
    top = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default=os.path.join(top, "build"))
    ap.add_argument("--seconds", type=int, default=60)
    ap.add_argument("--size", default="1280x720")
    ap.add_argument("--runs", type=int, default=5)
    args = ap.parse_args()
    tool = os.path.join(args.build, "bench", "qsfbench")
    w, h = args.size.split("x")
    work = tempfile.mkdtemp(prefix="orvbench-convert-")
    try:
        qsf = os.path.join(work, "mix.qsf")
        subprocess.run([tool, "make", qsf, str(args.seconds), w, h], check=True)
        ours = [tool, "convert", qsf, os.path.join(work, "ours")]
        theirs = ["ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", qsf, "-c:v", "libx264",
                  "-preset", "veryfast", "-crf", "23", "-g", "15", "-c:a", "aac", "-b:a", "64k",
                  os.path.join(work, "ffmpeg.mp4")]
        timed(ours); timed(theirs)  # warm-up
        rows = []
        for _ in range(args.runs):
            a = timed(ours)
            b = timed(theirs)
            rows.append((a, b))
        med = lambda xs: statistics.median(xs)
        print(f"input: {args.seconds} s {args.size} at 15 fps, {os.path.getsize(qsf) // 1024} KiB; runs: {args.runs}")
        print(f"converter library: wall {med([r[0][0] for r in rows]):.2f} s, cpu {med([r[0][1] for r in rows]):.2f} s")
        print(f"ffmpeg:            wall {med([r[1][0] for r in rows]):.2f} s, cpu {med([r[1][1] for r in rows]):.2f} s")
        print(f"ratio (library / ffmpeg): wall {med([r[0][0] / r[1][0] for r in rows]):.3f}, "
              f"cpu {med([r[0][1] / r[1][1] for r in rows]):.3f}")
    finally:
        shutil.rmtree(work, ignore_errors=True)

if __name__ == "__main__":
    main()
