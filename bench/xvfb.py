"""A private X server for the benchmarks: Xvfb picks a free display (-displayfd) and
writes its number on a pipe once it is ready."""
import os, subprocess


def start_xvfb(screen="1280x800x24"):
    """Starts Xvfb with one screen of that size; returns the process and its display."""
    r, w = os.pipe()
    proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", screen, "-nolisten", "tcp"],
                            pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(w)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(r, 16)
        if not chunk:
            break
        number += chunk
    os.close(r)
    return proc, ":" + number.decode().strip()
