# The one-way voice delay of a call between two real vora windows, microphone in to speaker out:
# short 1 kHz bursts are played into A's microphone while A's microphone (its "mic" monitor) and
# B's speaker (its "speaker" monitor) are recorded; each burst's onset in B's speaker less its
# onset at A's microphone is one delay. Median, p90 and max over the bursts, and the share of the
# 150 ms one-way budget for conversation (ITU-T G.114) the two windows use.
#
#   /usr/bin/python3 call_bench.py --vora <vora> --service <vora-service> [--bursts 30]
import argparse
import array
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
from desk import Desk  # noqa: E402
import call  # noqa: E402

RATE = call.RATE
HZ = 1000
BURST = 0.06  # seconds of tone
EVERY = 1.0   # seconds from one burst to the next; a delay must be shorter
BUDGET_MS = 150.0


def bursts(desk, count):
    """`count` tone bursts, each after half a second of silence, one every EVERY seconds."""
    path = os.path.join(desk.folder, "bursts.wav")
    one = os.path.join(desk.folder, "burst.wav")
    subprocess.run(["sox", "-n", "-r", str(RATE), "-c", "1", "-b", "16", one,
                    "synth", str(BURST), "sine", str(HZ), "gain", "-6", "pad", "0.5", str(EVERY - BURST - 0.5)],
                   check=True)
    subprocess.run(["sox"] + [one] * count + [path, "pad", "0", "0.5"], check=True)
    return path


def onsets(desk, name, samples):
    """Sample indices where the band around HZ rises above half its loudest level (at most one
    per burst interval)."""
    src = call.raw(desk, name, samples)
    out = os.path.join(desk.folder, f"{name}-band.raw")
    fmt = ["-t", "raw", "-r", str(RATE), "-e", "signed", "-b", "16", "-c", "1"]
    subprocess.run(["sox"] + fmt + [src] + fmt + [out, "sinc", f"{HZ - 150}-{HZ + 150}"], check=True)
    band = array.array("h", open(out, "rb").read())
    window = 16  # 2 ms
    levels = [max(abs(v) for v in band[i:i + window]) for i in range(0, len(band) - window, window)]
    if not levels:
        return []
    threshold = max(levels) / 2
    found, last = [], None
    for k, level in enumerate(levels):
        i = k * window
        if level >= threshold and (last is None or i - last > (EVERY / 2) * RATE):
            found.append(i)
            last = i
    return found


def delays(desk, count):
    a, b = call.call_up(desk)
    path = bursts(desk, count)
    mic = a.sound.record("mic", "mic.monitor")
    speaker = b.sound.record("speaker")
    time.sleep(0.5)
    a.sound.play(path)
    time.sleep(1.0)
    for r in (mic, speaker):
        r.stop()
    mic_at = [mic.started() + i / RATE for i in onsets(desk, "mic", mic.samples())]
    out_at = [speaker.started() + i / RATE for i in onsets(desk, "speaker", speaker.samples())]
    found = []
    for t in mic_at:
        later = [u - t for u in out_at if 0 <= u - t < EVERY]
        if later:
            found.append(min(later) * 1000)
    if len(found) < count * 0.8:
        raise AssertionError(f"only {len(found)} of {count} bursts came through "
                             f"({len(mic_at)} at the microphone, {len(out_at)} at the speaker)")
    print("delays (ms):", " ".join(f"{v:.0f}" for v in found), file=sys.stderr)
    return found


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--vora", required=True)
    p.add_argument("--service", required=True)
    p.add_argument("--bursts", type=int, default=30)
    args = p.parse_args()
    with Desk(args.vora, args.service) as desk:
        d = delays(desk, args.bursts)
    median = statistics.median(d)
    print(f"voice, A's microphone to B's speaker ({len(d)} bursts): median {median:.1f} ms, "
          f"p90 {percentile(d, 90):.1f} ms, min {min(d):.1f} ms, max {max(d):.1f} ms; "
          f"{100 * median / BUDGET_MS:.0f}% of the {BUDGET_MS:.0f} ms one-way budget")


if __name__ == "__main__":
    main()
