"""A private X server for the benchmarks: Xvfb picks a free display (-displayfd) and
writes its number on a pipe once it is ready; the environment of a program on it; and
the runs of a benchmark program on it, each with its own runtime folder, each giving
the last JSON line it prints."""
import json, os, shutil, subprocess, tempfile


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


def x_environment(display, **more):
    """The environment of a program run on the private X server: its display, Qt's X11
    plug-in, and no session bus (libdbus would otherwise autolaunch one by forking,
    which can deadlock the sanitizer build), plus any further variables given."""
    return dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:", **more)


def run_json_runs(binary, argv, runs, app_custom=None):
    """Runs the program `runs` times on one private X server and returns the last JSON
    object line of each run. Every run gets a private 0700 runtime folder; when
    `app_custom` names a run-time data folder, also an application folder of its own
    holding a copy of it (the program finds it through ORVMEETING_APP_DIR)."""
    xvfb, display = start_xvfb()
    results = []
    try:
        for _ in range(runs):
            scratch = []
            try:
                runtime = tempfile.mkdtemp(prefix="orvbench-rt-")
                scratch.append(runtime)
                os.chmod(runtime, 0o700)
                env = x_environment(display, XDG_RUNTIME_DIR=runtime)
                if app_custom:
                    appdir = tempfile.mkdtemp(prefix="orvbench-app-")
                    scratch.append(appdir)
                    shutil.copytree(app_custom, os.path.join(appdir, "custom"))
                    env["ORVMEETING_APP_DIR"] = appdir
                out = subprocess.run([binary] + list(argv), env=env, stdout=subprocess.PIPE,
                                     stderr=subprocess.DEVNULL, check=True, text=True)
                line = [l for l in out.stdout.splitlines() if l.startswith("{")][-1]
                results.append(json.loads(line))
            finally:
                for folder in scratch:
                    shutil.rmtree(folder, ignore_errors=True)
    finally:
        xvfb.kill()
        xvfb.wait()
    return results
