#!/usr/bin/env python3
"""Screen readers see the window's names over the AT-SPI bus on every start.

Starts a virtual display, a private session bus with the accessibility bus
launcher on it, and the demo server; then starts the real client several
times, each on a fresh signed-in profile, and reads its accessible tree over
the bus the way a screen reader does (pyatspi) from the moment the process
starts. Each start must expose the shell's destinations by name within the
deadline.

Usage: accessibility_bus_test.py --app PATH --server PATH [--starts N] [--deadline S]
"""

import argparse
import json
import os
import secrets
import selectors
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import urllib.request

# The shell's destinations, in the rail's order.
DESTINATIONS = ["Accueil", "Explorer", "Lecteur", "Rift", "Profil"]
# Nodes read per look at the tree: enough for the home page, bounded if the
# tree ever grows without end.
MAX_NODES = 4000


class Failure(Exception):
    pass


class Processes:
    """Child processes, each in a process group of its own, ended on exit."""

    def __init__(self):
        self._children = []

    def start(self, argv, **kwargs):
        child = subprocess.Popen(argv, start_new_session=True, **kwargs)
        self._children.append(child)
        return child

    def stop(self, child):
        if child.poll() is None:
            try:
                os.killpg(child.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
            try:
                child.wait(timeout=5)
            except subprocess.TimeoutExpired:
                os.killpg(child.pid, signal.SIGKILL)
                child.wait(timeout=5)
        else:
            # The leader is gone; what it started may still run in its group.
            try:
                os.killpg(child.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        if child in self._children:
            self._children.remove(child)

    def stop_all(self):
        for child in reversed(list(self._children)):
            self.stop(child)


def read_line(stream, deadline, what):
    """One line from a child's pipe, or a failure once the deadline passes."""
    selector = selectors.DefaultSelector()
    selector.register(stream, selectors.EVENT_READ)
    data = b""
    try:
        while not data.endswith(b"\n"):
            remaining = deadline - time.monotonic()
            if remaining <= 0 or not selector.select(remaining):
                raise Failure(f"{what}: nothing printed in time")
            chunk = os.read(stream.fileno(), 1)
            if not chunk:
                raise Failure(f"{what}: exited before printing")
            data += chunk
    finally:
        selector.close()
    return data.decode().strip()


def start_display(processes):
    """A virtual X display on a free number; returns its name. It never
    resets: a reset when the last client leaves (the bus launcher, a client
    between two starts) would refuse the next one while it lasts."""
    read_fd, write_fd = os.pipe()
    processes.start(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1300x900x24", "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd, "rb") as stream:
        number = read_line(stream, time.monotonic() + 20, "Xvfb")
    return ":" + number


def start_session_bus(processes):
    daemon = processes.start(
        ["dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=1"],
        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return read_line(daemon.stdout, time.monotonic() + 20, "dbus-daemon")


def find_bus_launcher():
    for path in ("/usr/libexec/at-spi-bus-launcher", "/usr/lib/at-spi2-core/at-spi-bus-launcher"):
        if os.access(path, os.X_OK):
            return path
    found = shutil.which("at-spi-bus-launcher")
    if not found:
        raise Failure("at-spi-bus-launcher is not installed (package at-spi2-core)")
    return found


def wait_for_accessibility_bus(deadline):
    """Waits until org.a11y.Bus on the session bus hands out an address."""
    while True:
        probe = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], capture_output=True, text=True)
        if probe.returncode == 0 and "unix:" in probe.stdout:
            return
        if time.monotonic() > deadline:
            raise Failure("the accessibility bus did not start: " + probe.stderr.strip())
        time.sleep(0.1)


def start_demo_server(processes, server, data_dir):
    child = processes.start([server, "--port", "0", "--data", data_dir, "--auto-approve"],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    deadline = time.monotonic() + 20
    while True:
        line = read_line(child.stdout, deadline, "demo server")
        marker = "listening on http://127.0.0.1:"
        if marker in line:
            return "http://127.0.0.1:" + line.split(marker, 1)[1].split()[0].rstrip("/")


def api(url):
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    with opener.open(url, timeout=10) as reply:
        body = json.load(reply)
    return body.get("data", body)


def signed_in_profile(root, server_url):
    """A fresh profile pointing at the demo server, holding tokens from its
    headless sign-in (no credential store answers here, so they stay in the
    file)."""
    state = "a11y-" + secrets.token_hex(12)
    api(f"{server_url}/api/vorelune/apps/v2/sso/start?platform=linux&state={state}")
    tokens = api(f"{server_url}/api/vorelune/apps/v2/sso/status?state={state}")
    if "access_token" not in tokens:
        raise Failure(f"the demo server handed no tokens out: {tokens}")
    profile = tempfile.mkdtemp(prefix="profile-", dir=root)
    config = os.path.join(profile, "config", "vorelune")
    os.makedirs(config, mode=0o700)
    preferences = {
        "server_url": server_url,
        "auth_token": tokens["access_token"],
        "refresh_token": tokens["refresh_token"],
        "token_expires_at": int((time.time() + 3600) * 1000),
    }
    path = os.path.join(config, "preferences.json")
    with open(path, "w", encoding="utf-8") as out:
        json.dump(preferences, out)
    os.chmod(path, 0o600)
    return profile


def app_node(pyatspi, pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(index)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:  # an application going away while listed
            continue
    return None


def read_tree(root):
    """(role, name) of every node under `root`, depth first."""
    seen = []
    stack = [root]
    while stack and len(seen) < MAX_NODES:
        node = stack.pop()
        try:
            seen.append((node.getRoleName(), node.name or ""))
            count = node.childCount
            children = [node.getChildAtIndex(i) for i in range(count)]
        except Exception:  # a node removed while it was read
            continue
        stack.extend(child for child in reversed(children) if child is not None)
    return seen


def shows_destinations(nodes):
    tabs = {name for role, name in nodes if role == "page tab"}
    return all(name in tabs for name in DESTINATIONS)


def describe(nodes):
    named = [f"{role}:{name!r}" for role, name in nodes if name]
    roles = sorted({role for role, _ in nodes})
    return (f"{len(nodes)} nodes, {len(named)} named; roles {roles}; "
            f"named {named[:25]}")


def one_start(pyatspi, processes, args, root, server_url, base_env, number):
    profile = signed_in_profile(root, server_url)
    env = dict(base_env)
    env["XDG_CONFIG_HOME"] = os.path.join(profile, "config")
    env["XDG_CACHE_HOME"] = os.path.join(profile, "cache")
    env["XDG_DATA_HOME"] = os.path.join(profile, "data")
    env["HOME"] = profile
    log_path = os.path.join(profile, "client.log")
    with open(log_path, "wb") as log:
        client = processes.start([args.app], env=env, stdout=log, stderr=subprocess.STDOUT)
    started = time.monotonic()
    nodes = []
    try:
        # Read as a screen reader would: from the moment the client is there.
        while time.monotonic() - started < args.deadline:
            if client.poll() is not None:
                outcome = f"the client exited with {client.returncode}"
                break
            app = app_node(pyatspi, client.pid)
            if app is not None:
                nodes = read_tree(app)
                if shows_destinations(nodes):
                    print(f"start {number}: names over the bus after "
                          f"{time.monotonic() - started:.1f} s ({len(nodes)} nodes)", flush=True)
                    return True
            time.sleep(0.25)
        else:
            outcome = f"no names within {args.deadline:.0f} s: {describe(nodes)}"
    finally:
        processes.stop(client)
    with open(log_path, "rb") as log:
        tail = log.read().decode(errors="replace")[-2000:]
    print(f"start {number}: {outcome}\nclient log:\n{tail}", flush=True)
    return False


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--app", required=True)
    parser.add_argument("--server", required=True)
    parser.add_argument("--starts", type=int, default=5)
    parser.add_argument("--deadline", type=float, default=15.0)
    args = parser.parse_args()

    processes = Processes()
    # ctest ends a test that runs over its time with SIGTERM: clean up then too.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(2))
    root = tempfile.mkdtemp(prefix="vorelune-a11y-bus-")
    try:
        runtime = os.path.join(root, "runtime")
        os.makedirs(runtime, mode=0o700)
        base_env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "LANG": "C.UTF-8",
            "XDG_RUNTIME_DIR": runtime,
            "no_proxy": "127.0.0.1,localhost",
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "LIBGL_ALWAYS_SOFTWARE": "1",
        }
        base_env["DISPLAY"] = start_display(processes)
        base_env["DBUS_SESSION_BUS_ADDRESS"] = start_session_bus(processes)
        # Nothing of the user's session: this process and pyatspi talk to the
        # private buses only.
        for name in ("AT_SPI_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS", "WAYLAND_DISPLAY",
                     "XAUTHORITY"):
            os.environ.pop(name, None)
        os.environ.update(base_env)
        processes.start([find_bus_launcher(), "--launch-immediately"], env=base_env,
                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for_accessibility_bus(time.monotonic() + 20)
        server_url = start_demo_server(processes, args.server, os.path.join(root, "server"))

        import pyatspi  # after the environment: it connects to the bus on import

        results = [one_start(pyatspi, processes, args, root, server_url, base_env, n)
                   for n in range(1, args.starts + 1)]
        passed = sum(results)
        print(f"{passed} of {args.starts} starts exposed the names", flush=True)
        return 0 if passed == args.starts else 1
    except Failure as failure:
        print(f"FAILED: {failure}", file=sys.stderr, flush=True)
        return 1
    finally:
        processes.stop_all()
        shutil.rmtree(root, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
