# A desktop for end-to-end runs, in a temporary folder: a virtual display, a D-Bus session bus,
# the accessibility bus, one vora-service on a loopback port and any number of vora windows, each
# with its own home. Windows are driven through the accessibility tree, as a screen reader or a
# voice-control user would: controls are found by role and accessible name.
#
# Run with Debian's /usr/bin/python3 (pyatspi is a Debian module). Every process is started in its
# own process group and killed when the desk closes, also when a check fails.
import json
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time


class Timeout(AssertionError):
    pass


def wait_for(what, check, timeout=30.0, every=0.05):
    """Polls `check` until it returns something true; that value is returned."""
    until = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > until:
            raise Timeout(f"timed out waiting for {what}")
        time.sleep(every)


class Process:
    """A child in its own process group, its output collected in a file."""

    def __init__(self, name, args, env, folder, stdout=None):
        self.name = name
        self.log_path = os.path.join(folder, f"{name}.log")
        self.log = open(self.log_path, "wb")
        self.popen = subprocess.Popen(args, env=env, stdout=stdout or self.log, stderr=self.log,
                                      stdin=subprocess.DEVNULL, start_new_session=True)

    @property
    def pid(self):
        return self.popen.pid

    def running(self):
        return self.popen.poll() is None

    def stop(self, sig=signal.SIGTERM, grace=10.0):
        if self.running():
            try:
                os.killpg(self.popen.pid, sig)
            except ProcessLookupError:
                pass
            try:
                self.popen.wait(grace)
            except subprocess.TimeoutExpired:
                os.killpg(self.popen.pid, signal.SIGKILL)
                self.popen.wait()
        self.log.close()
        return self.popen.returncode

    def tail(self, n=30):
        try:
            with open(self.log_path, "rb") as f:
                return b"\n".join(f.read().splitlines()[-n:]).decode(errors="replace")
        except OSError:
            return ""


class Service:
    """The real vora-service on a free loopback port; its data folder survives restarts."""

    def __init__(self, desk, binary):
        self.desk = desk
        self.binary = binary
        self.data = os.path.join(desk.folder, "service")
        os.makedirs(self.data, exist_ok=True)
        self.process = None
        self.port = None

    def start(self):
        listen = f"127.0.0.1:{self.port or 0}"
        args = [self.binary, "serve", "--listen", listen, "--data-dir", self.data, "--dev"]
        self.process = Process("service", args, self.desk.env, self.desk.folder, stdout=subprocess.PIPE)
        lines = []
        found = threading.Event()

        def drain(stream):
            for raw in stream:
                lines.append(raw)
                self.process.log.write(raw)
                self.process.log.flush()
                if b'"event":"listening"' in raw:
                    found.set()

        threading.Thread(target=drain, args=(self.process.popen.stdout,), daemon=True).start()
        if not found.wait(30):
            raise AssertionError("vora-service did not start: " + b"".join(lines).decode(errors="replace"))
        for raw in lines:
            if b'"event":"listening"' in raw:
                self.port = json.loads(raw)["port"]
        return self

    def admin(self, *words):
        """Runs an operator's command (`vora-service admin`) on the service's data; answers its
        printed lines, each a JSON object."""
        out = subprocess.run([self.binary, "admin", "--data-dir", self.data, *words], env=self.desk.env,
                             capture_output=True, text=True, timeout=60)
        if out.returncode != 0:
            raise AssertionError(f"admin {' '.join(words)} failed: {out.stderr}")
        return [json.loads(line) for line in out.stdout.splitlines() if line.strip()]

    @property
    def url(self):
        return f"http://127.0.0.1:{self.port}"

    def stop(self):
        if self.process:
            self.process.stop()
            self.process = None


class SoundServer:
    """One window's own PulseAudio server in the desk's folder. Qt opens the server's default
    devices by name, so each window gets a server of its own: a null sink "speaker" (the
    default output; what the window plays is read back from "speaker.monitor"), and a null sink
    "mic" whose monitor, remapped into an ordinary source "mic_in", is the default input (what is
    played into "mic" is what the window hears from its microphone)."""

    RATE = 8000

    def __init__(self, desk, name):
        self.desk = desk
        self.name = name
        self.runtime = os.path.join(desk.folder, f"{name}-pulse")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.server = "unix:" + os.path.join(self.runtime, "native")
        self.process = None

    def env(self):
        return {"PULSE_SERVER": self.server, "PULSE_RUNTIME_PATH": self.runtime}

    def start(self):
        env = dict(self.desk.env, HOME=self.runtime, **self.env())
        # Off the session bus (and off the display, through which D-Bus would be launched): each
        # server would claim the same well-known name there.
        env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        env.pop("DISPLAY", None)
        socket_path = self.server[len("unix:"):]
        self.process = Process(f"{self.name}-pulse", [
            "pulseaudio", "-n", "--daemonize=no", "--exit-idle-time=-1", "--use-pid-file=no",
            "--disable-shm=yes", "--log-target=stderr",
            "-L", f"module-native-protocol-unix socket={socket_path} auth-anonymous=1",
            "-L", "module-null-sink sink_name=speaker",
            "-L", "module-null-sink sink_name=mic",
            "-L", "module-remap-source source_name=mic_in master=mic.monitor",
        ], env, self.desk.folder)
        wait_for(f"{self.name}'s sound server", lambda: self.pactl("info", check=False).returncode == 0, 20)
        self.pactl("set-default-sink", "speaker")
        self.pactl("set-default-source", "mic_in")
        return self

    def pactl(self, *args, check=True):
        if not self.process.running():
            raise AssertionError(f"{self.name}'s sound server exited: {self.process.tail()}")
        return subprocess.run(["pactl", "--server", self.server, *args], env=self.desk.env,
                              capture_output=True, text=True, check=check)

    def streams(self, kind):
        """The clients' streams of `kind` ("sink-inputs" or "source-outputs")."""
        return self.pactl("list", "short", kind).stdout.splitlines()

    def record(self, name, device="speaker.monitor"):
        """Starts recording what the window plays (or `device`: "mic.monitor" is what its
        microphone hears), 8 kHz mono s16le; returns a `Recording` once sound flows."""
        return Recording(self, name, device)

    def play(self, path):
        """Plays a sound file into the window's microphone; returns when it has been played."""
        subprocess.run(["paplay", "--server", self.server, "--device", "mic", path],
                       env=self.desk.env, check=True, timeout=120)


class Recording:
    """parec on a sound server's monitor (its speaker's by default), read as it comes: every chunk
    is kept with the monotonic time it arrived, so samples can be placed in time."""

    def __init__(self, sound, name, device="speaker.monitor"):
        self.rate = SoundServer.RATE
        self.chunks = []
        self.process = Process(f"{sound.name}-{name}", [
            "parec", "--server", sound.server, "--device", device, "--raw", "--format=s16le",
            f"--rate={self.rate}", "--channels=1", "--latency-msec=5"],
            sound.desk.env, sound.desk.folder, stdout=subprocess.PIPE)
        sound.desk.processes.append(self.process)
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()
        # A null sink that has been idle renders in long blocks: the first data comes when the
        # current block ends (up to two seconds), and low-latency blocks follow.
        wait_for(f"sound from {sound.name}'s {device}", lambda: self.chunks, 10)

    def _read(self):
        out = self.process.popen.stdout
        while True:
            chunk = os.read(out.fileno(), 4096)
            if not chunk:
                return
            self.chunks.append((time.monotonic(), chunk))

    def stop(self):
        self.process.stop()
        self._reader.join(5)
        return self

    def samples(self):
        import array
        data = array.array("h", b"".join(c for _, c in self.chunks))
        if sys.byteorder != "little":
            data.byteswap()
        return data

    def started(self):
        """The monotonic time of sample 0: no sample arrives before it was recorded, so the
        earliest arrival less the samples it closes bounds it best."""
        seen, best = 0, None
        for at, chunk in self.chunks:
            seen += len(chunk) // 2
            t = at - seen / self.rate
            best = t if best is None else min(best, t)
        return best


class Window:
    """One vora process with its own home, and its root in the accessibility tree."""

    def __init__(self, desk, name):
        self.desk = desk
        self.name = name
        self.home = os.path.join(desk.folder, name)
        os.makedirs(self.home, exist_ok=True)
        self.process = None
        self.extra_env = {}
        self.sound = None

    def with_sound(self):
        """Gives the window its own sound server (speaker and microphone); call before start."""
        self.sound = SoundServer(self.desk, self.name).start()
        self.desk.processes.append(self.sound.process)
        self.extra_env.update(self.sound.env())
        return self

    def env(self):
        env = dict(self.desk.env)
        runtime = os.path.join(self.home, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        env.update({
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, "config"),
            "XDG_DATA_HOME": os.path.join(self.home, "data"),
            "XDG_RUNTIME_DIR": runtime,
            "QT_QPA_PLATFORM": "xcb",
            "QT_LINUX_ACCESSIBILITY_ALWAYS_ON": "1",
            "QT_ACCESSIBILITY": "1",
            "VORA_API_URL": self.desk.service.url,
        })
        env.update(self.extra_env)
        return env

    def start(self, wait=True):
        self.process = Process(self.name, [self.desk.vora], self.env(), self.desk.folder)
        if wait:
            self.root()
        return self

    def root(self, timeout=60.0):
        """The application's node in the accessibility tree (told apart from others by pid)."""
        import pyatspi

        def find():
            if not self.process.running():
                tail = self.process.tail()
                if "could not connect to display" in tail:
                    raise DisplayLost(f"{self.name} found no display: {tail}\n{self.desk.display_state()}")
                raise AssertionError(f"{self.name} exited: {tail}")
            desktop = pyatspi.Registry.getDesktop(0)
            for i in range(desktop.childCount):
                app = desktop.getChildAtIndex(i)
                try:
                    if app is not None and app.get_process_id() == self.process.pid and app.childCount > 0:
                        return app
                except Exception:
                    continue
            return None

        return wait_for(f"{self.name} in the accessibility tree", find, timeout)

    def find(self, role, name=None, timeout=30.0, where=None):
        """The first showing node of `role` (a pyatspi ROLE_ constant) whose name is `name`
        (a string, or a predicate on the name)."""
        def match(node):
            if node.getRole() != role:
                return False
            if name is None:
                return True
            n = node.name or ""
            return name(n) if callable(name) else n == name
        return wait_for(f"{self.name}: {role} named {name!r}",
                        lambda: first(where or self.root(), match), timeout)

    def absent(self, role, name, timeout=30.0):
        """Waits until no showing node of `role` is named `name` (a string or a predicate), as
        when a screen or dialog has closed; nodes that vanish during a look are looked at again."""
        def gone():
            try:
                return first(self.root(), lambda n: n.getRole() == role
                             and (name(n.name or "") if callable(name) else n.name == name)) is None
            except Exception:
                return False
        wait_for(f"{self.name}: no {role} named {name!r}", gone, timeout)

    def all(self, role, where=None):
        return collect(where or self.root(), lambda n: n.getRole() == role)

    def sign_in_with_device(self, name="", timeout=60.0):
        """Signs in from the front chat through the sign-in screen with this device's key (the
        service checks the key's signed challenge), under `name`; returns when the screen closed
        itself on the new session."""
        import pyatspi as at
        self.press(self.find(at.ROLE_PUSH_BUTTON, SIGN_IN_TEXTS["account"], timeout))
        way_in = self.find(at.ROLE_PUSH_BUTTON, SIGN_IN_TEXTS["with_this_device"], timeout)
        if name:
            self.type_into(self.find(at.ROLE_TEXT, SIGN_IN_TEXTS["key_name"], timeout), name)
        self.press(way_in)

        def closed():
            try:
                return first(self.root(), lambda n: n.getRole() == at.ROLE_PUSH_BUTTON
                             and n.name == SIGN_IN_TEXTS["with_this_device"]) is None
            except Exception:  # the screen's nodes went while being read
                return False
        wait_for(f"{self.name} signed in", closed, timeout)

    def press(self, node):
        node.queryAction().doAction(0)

    def type_into(self, node, text):
        node.queryEditableText().setTextContents(text)

    def type_keys(self, node, text):
        """Types `text` into `node` from the keyboard in place of what it holds: the control takes
        focus and every key reaches it as a user's keystroke (controls that follow editing see
        each one)."""
        import pyatspi
        subprocess.run(["xdotool", "windowfocus", "--sync", str(self.x_windows()[0])], env=self.desk.env, check=True)
        node.queryComponent().grabFocus()
        wait_for(f"{self.name}: focus on {node.name!r}",
                 lambda: node.getState().contains(pyatspi.STATE_FOCUSED), 10)
        # What the field holds is selected first, so the typing replaces it.
        subprocess.run(["xdotool", "key", "ctrl+a"], env=self.desk.env, check=True)
        subprocess.run(["xdotool", "type", "--delay", "5", text], env=self.desk.env, check=True)
        wait_for(f"{self.name}: {text!r} typed", lambda: node.queryText().getText(0, -1) == text, 10)

    def raise_window(self):
        """Puts the window above the others on the display, as a click on it would."""
        subprocess.run(["xdotool", "windowraise", str(self.x_windows()[0])], env=self.desk.env, check=True)

    def sign_in_by_email(self, email, password, name=None):
        """Signs in from the front room's account button through the sign-in screen, by e-mail;
        with a `name`, creates that account first. Waits until the screen has closed."""
        import pyatspi
        self.press(self.find(pyatspi.ROLE_PUSH_BUTTON, SIGN_IN_TEXTS["account"]))
        email_field = self.find(pyatspi.ROLE_TEXT, SIGN_IN_TEXTS["email"])
        if name is not None:
            self.press(self.find(pyatspi.ROLE_PUSH_BUTTON, SIGN_IN_TEXTS["need_account"]))
            self.type_into(self.find(pyatspi.ROLE_TEXT, SIGN_IN_TEXTS["name"]), name)
        self.type_into(email_field, email)
        self.type_into(self.find(pyatspi.ROLE_PASSWORD_TEXT, SIGN_IN_TEXTS["password"]), password)
        self.press(self.find(pyatspi.ROLE_PUSH_BUTTON,
                             SIGN_IN_TEXTS["create" if name is not None else "sign_in"]))

        # The screen closes itself once a session exists.
        self.absent(pyatspi.ROLE_TEXT, SIGN_IN_TEXTS["email"])

    def x_windows(self, wait=True):
        """The window's viewable top-level X windows."""
        def search():
            out = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid",
                                  str(self.process.pid), "--name", "^Vora$"],
                                 env=self.desk.env, capture_output=True, text=True).stdout.split()
            return [int(w) for w in out]
        return wait_for(f"{self.name}'s X window", search, 30) if wait else search()

    def close(self, timeout=30.0):
        """Closes the window as a window manager would (WM_DELETE_WINDOW) and waits for the
        program to end; returns its exit status. The request is sent again every 10 s, as a
        user would click again."""
        from Xlib import X, display, protocol
        d = display.Display(self.desk.env["DISPLAY"])
        protocols = d.intern_atom("WM_PROTOCOLS")
        delete = d.intern_atom("WM_DELETE_WINDOW")
        until = time.monotonic() + timeout
        windows = self.x_windows()
        try:
            while True:
                for wid in windows:
                    w = d.create_resource_object("window", wid)
                    w.send_event(protocol.event.ClientMessage(window=w, client_type=protocols,
                                                              data=(32, [delete, X.CurrentTime, 0, 0, 0])),
                                 event_mask=X.NoEventMask)
                d.flush()
                try:
                    code = self.process.popen.wait(min(10.0, max(0.1, until - time.monotonic())))
                    break
                except subprocess.TimeoutExpired:
                    if time.monotonic() > until:
                        raise AssertionError(f"{self.name} did not end after WM_DELETE_WINDOW")
                    windows = self.x_windows(wait=False)
        finally:
            d.close()
        self.process.stop()
        return code

    def stop(self):
        if self.process:
            self.process.stop(signal.SIGKILL, 5)


# What the sign-in paths read: the chat's account button and the sign-in screen (a fresh install
# starts in Khmer).
SIGN_IN_TEXTS = {
    "account": "គណនី",
    "with_this_device": "បន្តជាមួយឧបករណ៍នេះ",
    "key_name": "ឈ្មោះ បើចង់ដាក់",
    "email": "you@example.com",
    "password": "ពាក្យសម្ងាត់ យ៉ាងតិច ៨ តួ",
    "name": "ឈ្មោះរបស់អ្នក",
    "need_account": "មិនទាន់មានគណនី?",
    "create": "បង្កើតគណនី",
    "sign_in": "ចូលដោយអ៊ីមែល",
}


class Events:
    """AT-SPI events of one kind (e.g. "object:children-changed:add"), as a reader receives them."""

    def __init__(self, kind):
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi, GLib
        self._context = GLib.MainContext.default()
        self.seen = []
        self._listener = Atspi.EventListener.new(lambda e: self.seen.append(e))
        self._listener.register(kind)
        self.kind = kind

    def pump(self):
        while self._context.pending():
            self._context.iteration(False)
        return self.seen

    def wait(self, what, match, timeout=30.0):
        """The first event `match` accepts, waiting for it."""
        def found():
            for e in self.pump():
                try:
                    if match(e):
                        return e
                except Exception:
                    continue
            return None
        return wait_for(what, found, timeout)

    def close(self):
        self._listener.deregister(self.kind)


def walk(node, showing_only=True):
    import pyatspi
    stack = [node]
    while stack:
        n = stack.pop()
        if n is None:
            continue
        yield n
        try:
            kids = [n.getChildAtIndex(i) for i in range(n.childCount)]
        except Exception:
            continue
        for k in reversed(kids):
            if k is None:
                continue
            if showing_only:
                try:  # a node may go while the tree is read
                    if k.getRole() != pyatspi.ROLE_LIST_ITEM and not k.getState().contains(pyatspi.STATE_SHOWING):
                        continue
                except Exception:
                    continue
            stack.append(k)


def first(root, match):
    for n in walk(root):
        try:
            if match(n):
                return n
        except Exception:
            continue
    return None


def collect(root, match):
    out = []
    for n in walk(root):
        try:
            if match(n):
                out.append(n)
        except Exception:
            continue
    return out


class Desk:
    """The whole desktop; use as a context manager."""

    def __init__(self, vora, service):
        self.vora = vora
        self.service_binary = service
        self.folder = tempfile.mkdtemp(prefix="vora-e2e-")
        self.processes = []
        self.windows = []
        self.env = {k: v for k, v in os.environ.items()
                    if not k.startswith(("DBUS_", "AT_SPI", "QT_QPA", "XDG_", "WAYLAND", "DISPLAY"))}
        self.env.setdefault("ASAN_OPTIONS", "detect_leaks=0")
        self.keep = os.environ.get("VORA_E2E_KEEP") == "1"

    def __enter__(self):
        try:
            self._start_display()
            self._start_buses()
            self.service = Service(self, self.service_binary).start()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        # The driver talks to the same buses as the windows.
        os.environ.update({k: self.env[k] for k in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS")})
        return self

    def _start_display(self):
        # A display number of this run's own, not the lowest free one: a display just stopped by
        # the run before can still be removing its socket, which is then the new display's.
        first = 100 + os.getpid() % 800
        for number in range(first, first + 40):
            if os.path.exists(f"/tmp/.X{number}-lock"):
                continue
            r, w = os.pipe()
            self.xvfb_log = os.path.join(self.folder, "xvfb.log")
            with open(self.xvfb_log, "ab") as log:
                xvfb = subprocess.Popen(["Xvfb", f":{number}", "-displayfd", str(w), "-screen", "0",
                                         "1280x800x24", "-nolisten", "tcp"], pass_fds=(w,),
                                        stdin=subprocess.DEVNULL, stdout=log, stderr=log,
                                        start_new_session=True)
            os.close(w)
            told = b""
            while not told.endswith(b"\n"):
                chunk = os.read(r, 16)
                if not chunk:
                    break
                told += chunk
            os.close(r)
            if told.endswith(b"\n"):
                self.xvfb = xvfb
                self.processes.append(_Wrapped("xvfb", xvfb))
                self.env["DISPLAY"] = ":" + told.decode().strip()
                return
            # Taken meanwhile: the next number.
            xvfb.wait(5)
        raise AssertionError("Xvfb did not start")

    def display_state(self):
        """Whether the virtual display still runs, and what it said."""
        xvfb = getattr(self, "xvfb", None)
        state = "not started" if xvfb is None else ("running" if xvfb.poll() is None else f"exited {xvfb.returncode}")
        try:
            with open(self.xvfb_log, "rb") as f:
                said = f.read()[-2000:].decode(errors="replace")
        except (OSError, AttributeError):
            said = ""
        return f"Xvfb on {self.env.get('DISPLAY')}: {state}\n{said}"

    def _start_buses(self):
        bus = Process("dbus", ["dbus-daemon", "--session", "--nofork", "--print-address=1"],
                      self.env, self.folder, stdout=subprocess.PIPE)
        self.processes.append(bus)
        address = bus.popen.stdout.readline().decode().strip()
        if not address:
            raise AssertionError("dbus-daemon did not start: " + bus.tail())
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        runtime = os.path.join(self.folder, "run")
        os.makedirs(runtime, mode=0o700, exist_ok=True)
        self.env["XDG_RUNTIME_DIR"] = runtime
        self.processes.append(Process("atspi", ["/usr/libexec/at-spi-bus-launcher", "--launch-immediately"],
                                      self.env, self.folder))
        wait_for("the accessibility bus", lambda: subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
             "org.a11y.Bus.GetAddress"], env=self.env, capture_output=True).returncode == 0, 20)

    def window(self, name):
        w = Window(self, name)
        self.windows.append(w)
        return w

    def __exit__(self, *exc):
        for w in self.windows:
            w.stop()
        if getattr(self, "service", None):
            self.service.stop()
        for p in reversed(self.processes):
            p.stop(signal.SIGKILL, 5)
        if exc[0] is not None:
            for w in self.windows:
                if w.process:
                    print(f"--- {w.name} ---\n{w.process.tail()}", file=sys.stderr)
        if self.keep:
            print(f"kept {self.folder}", file=sys.stderr)
        else:
            shutil.rmtree(self.folder, ignore_errors=True)
        return False


class _Wrapped:
    def __init__(self, name, popen):
        self.name = name
        self.popen = popen

    def stop(self, sig=signal.SIGTERM, grace=5.0):
        if self.popen.poll() is None:
            try:
                os.killpg(self.popen.pid, sig)
            except ProcessLookupError:
                pass
            self.popen.wait(grace)


class DisplayLost(AssertionError):
    """A window found no display to connect to as it started: the desk's, not the app's, fault."""


def run_on_desk(name, scenario, vora, service):
    """Runs `scenario(desk)` on a fresh desk; once more on another if a window found no display as
    it started (nothing of the scenario has happened then)."""
    started = time.monotonic()
    for attempt in (1, 2):
        try:
            with Desk(vora, service) as desk:
                scenario(desk)
            break
        except DisplayLost as lost:
            if attempt == 2:
                raise
            print(f"{name}: the display was lost at the start, on a new desk: {lost}", file=sys.stderr)
    print(f"{name}: passed in {time.monotonic() - started:.1f} s")


def run_scenario(name, scenario):
    """Runs `scenario(desk)` on a desk made from the command line (--vora, --service)."""
    import argparse
    p = argparse.ArgumentParser()
    p.add_argument("--vora", required=True)
    p.add_argument("--service", required=True)
    args = p.parse_args()
    run_on_desk(name, scenario, args.vora, args.service)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
