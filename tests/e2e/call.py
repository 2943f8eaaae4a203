# A call between two real vora windows, each with its own sound server: both sign in with their
# device keys against the real vora-service, A dials B's number from the phone page, B accepts,
# and each one's voice, a tone played into its microphone, must come out of the other's speaker.
# The voice runs over the windows' own peer link on loopback.
#
#   /usr/bin/python3 call.py --vora <vora> --service <vora-service>
import os
import subprocess
import sys
import threading
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desk import run_scenario, wait_for  # noqa: E402

# The texts a Khmer reader hears (a fresh install starts in Khmer).
MARKET = "ស្វែងរកម្ហូប ឬភោជនីយដ្ឋាន"
PHONE = "ទូរស័ព្ទ"
DIAL_FIELD = "បិទភ្ជាប់លេខ Vora ឬឈ្មោះ"
CALL = "ហៅ"
ACCEPT = "ទទួល"
HANG_UP = "ដាក់"
IN_CALL = "កំពុងនិយាយ "
IS_CALLING = "%s កំពុងហៅ"
CALLER = "Sokha"
CARD = "vora1 "

RATE = 8000


def roles():
    import pyatspi
    return pyatspi


def open_phone(window):
    """From the front chat to the phone page, through the market's service row."""
    at = roles()
    window.press(window.find(at.ROLE_PUSH_BUTTON, MARKET))
    window.press(window.find(at.ROLE_PUSH_BUTTON, PHONE))
    window.find(at.ROLE_PUSH_BUTTON, CALL)


def number(window, timeout=60.0):
    """The full number on the phone page, once it carries the window's address."""
    at = roles()
    card = window.find(at.ROLE_LABEL, lambda n: n.startswith(CARD) and len(n.split()) == 3, timeout)
    return card.name


def live(window, timeout=30.0):
    at = roles()
    window.find(at.ROLE_LABEL, lambda n: n.startswith(IN_CALL), timeout)


def call_up(desk):
    """Two signed-in windows with sound, A calling B and B accepting; returns them once both
    capture their microphones and play into their speakers."""
    at = roles()
    a = desk.window("a").with_sound().start()
    b = desk.window("b").with_sound().start()
    for w in (a, b):
        w.sign_in_with_device(CALLER if w is a else "")
        open_phone(w)
    dial = a.find(at.ROLE_TEXT, DIAL_FIELD)
    a.type_into(dial, number(b))
    a.press(a.find(at.ROLE_PUSH_BUTTON, CALL))
    # B rings with the caller's name, which came with the invite.
    b.find(at.ROLE_LABEL, IS_CALLING % CALLER)
    b.press(b.find(at.ROLE_PUSH_BUTTON, ACCEPT))
    for w in (a, b):
        live(w)
        wait_for(f"{w.name} to capture its microphone", lambda: w.sound.streams("source-outputs"), 20)
        wait_for(f"{w.name} to play into its speaker", lambda: w.sound.streams("sink-inputs"), 20)
    return a, b


def tone(desk, name, hz, seconds, gain_db=-6):
    """A sine tone file made by sox."""
    path = os.path.join(desk.folder, f"{name}.wav")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", path,
                    "synth", str(seconds), "sine", str(hz), "gain", str(gain_db)], check=True)
    return path


def raw(desk, name, samples):
    path = os.path.join(desk.folder, f"{name}.raw")
    with open(path, "wb") as f:
        f.write(samples.tobytes())
    return path


def rms(path, start, length, band=None):
    """sox's RMS amplitude (0..1) of a stretch of a raw 8 kHz recording, band-passed to
    `band` (low, high Hz) when given."""
    args = ["sox", "-t", "raw", "-r", str(RATE), "-e", "signed", "-b", "16", "-c", "1", path, "-n",
            "trim", f"{max(0.0, start):.3f}", f"{length:.3f}"]
    if band:
        args += ["sinc", f"{band[0]}-{band[1]}"]
    out = subprocess.run(args + ["stat"], capture_output=True, text=True, check=True).stderr
    for line in out.splitlines():
        if line.startswith("RMS") and "amplitude" in line:
            return float(line.split(":")[1])
    raise AssertionError(f"no RMS from sox: {out}")


def heard(desk, speaker, mouth, hz, seconds=2.5):
    """Plays a tone into `mouth`'s microphone while recording `speaker`'s output; gives the
    band's RMS before the tone and while it plays (allowing half a second to arrive), and the
    whole signal's RMS while it plays."""
    path = tone(desk, f"tone{hz}", hz, seconds)
    recording = speaker.sound.record(f"hears{hz}")
    time.sleep(1.0)  # the band's level before the tone
    played_at = time.monotonic()
    mouth.sound.play(path)
    time.sleep(0.3)
    recording.stop()
    samples = recording.samples()
    started = recording.started()
    assert started is not None and len(samples) > RATE, f"{speaker.name} recorded nothing"
    file = raw(desk, f"{speaker.name}-hears{hz}", samples)
    at = played_at - started
    assert at > 0.5, f"{speaker.name}'s recording starts {at:.2f} s before the tone"
    band = (hz * 0.9, hz * 1.1)
    before = rms(file, 0.1, at - 0.2, band)
    during = rms(file, at + 0.5, seconds - 0.7, band)
    whole = rms(file, at + 0.5, seconds - 0.7)
    return before, during, whole


def call(desk):
    at = roles()
    a, b = call_up(desk)
    # Both ways at once, each at its own pitch.
    results = {}

    def listen(speaker, mouth, hz):
        results[speaker.name] = (hz, heard(desk, speaker, mouth, hz))
    ways = [threading.Thread(target=listen, args=(b, a, 1000)), threading.Thread(target=listen, args=(a, b, 600))]
    for t in ways:
        t.start()
    for t in ways:
        t.join(60)
    for name in ("a", "b"):
        assert name in results, f"{name} was not recorded"
        hz, (before, during, whole) = results[name]
        print(f"{name} hears {hz} Hz: band RMS {before:.4f} before, {during:.4f} during, whole {whole:.4f}")
        # A tone at -6 dBFS has an RMS near 0.35; the μ-law voice keeps it within a few dB.
        assert during > 0.1, f"{name} did not hear the {hz} Hz tone (band RMS {during:.4f})"
        assert during > 10 * max(before, 1e-4), f"{name}: the {hz} Hz band was as loud before the tone"
        assert during > 0.8 * whole, f"{name}: the sound is not the {hz} Hz tone ({during:.4f} of {whole:.4f})"

    # A hangs up: B's call ends too.
    a.press(a.find(at.ROLE_PUSH_BUTTON, HANG_UP))
    wait_for("B's call to end", lambda: not any((n.name or "").startswith(IN_CALL)
                                                 for n in b.all(at.ROLE_LABEL)), 30)


if __name__ == "__main__":
    run_scenario("call", call)
