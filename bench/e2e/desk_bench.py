# Figures a user meets on the real desktop, with two real vora windows and the real vora-service
# on a virtual display:
#   - a say: Send pressed in window A to the line in window B's message list, read through B's
#     accessibility tree (polled every 2 ms), median and p99 over 100 says, one every 0.6 s
#     (the service takes two lines a second from a member);
#   - cold start: process start to the first painted frame (the window's pixels read from the
#     display until they are no longer blank), vora against the smallest Qt window showing one
#     Khmer line, alternating, in the same run.
#
#   /usr/bin/python3 desk_bench.py --vora <vora> --service <vora-service> --baseline <khmer_line>
import argparse
import os
import statistics
import subprocess
import sys
import time

here = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(here, "..", "..", "tests", "e2e"))
from desk import Desk, wait_for  # noqa: E402
import scenarios  # noqa: E402


def percentile(values, p):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(p / 100 * (len(s) - 1))))]


def says(desk, count):
    import pyatspi as at
    a = desk.window("a").start()
    b = desk.window("b").start()
    scenarios.say(a, "warm up")
    scenarios.shown(b, "warm up")
    field = a.find(at.ROLE_TEXT, scenarios.MESSAGE_FIELD)
    send = a.find(at.ROLE_PUSH_BUTTON, scenarios.SEND)
    lst = b.find(at.ROLE_LIST, scenarios.MESSAGE_LIST)
    times = []
    # The service lets a member say two lines a second (after a burst); keep under it.
    pace = 0.6
    for i in range(count):
        if times:
            time.sleep(max(0.0, pace - times[-1] / 1000))
        text = f"bench {i}"
        a.type_into(field, text)
        started = time.perf_counter()
        a.press(send)

        # The list keeps a window of the newest lines: the newest one is the say's when it is in.
        def arrived():
            n = lst.childCount
            return n > 0 and lst.getChildAtIndex(n - 1).name.endswith(": " + text)
        try:
            wait_for(f"say {i}", arrived, 30, every=0.002)
        except AssertionError:
            print("A:", scenarios.chat_lines(a)[-3:], "B:", scenarios.chat_lines(b)[-3:], file=sys.stderr)
            raise
        times.append((time.perf_counter() - started) * 1000)
    return times


def first_frame(desk, argv, env):
    """Milliseconds from the start of `argv` to the first non-blank pixels of its window."""
    from Xlib import X, display
    d = display.Display(desk.env["DISPLAY"])
    root = d.screen().root
    pid_atom = d.intern_atom("_NET_WM_PID")
    started = time.perf_counter()
    p = subprocess.Popen(argv, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        def painted():
            for w in root.query_tree().children:
                prop = w.get_full_property(pid_atom, X.AnyPropertyType)
                if not prop or prop.value[0] != p.pid:
                    continue
                attrs = w.get_attributes()
                if attrs.map_state != X.IsViewable:
                    continue
                g = w.get_geometry()
                img = w.get_image(0, 0, g.width, g.height, X.ZPixmap, 0xffffffff)
                if len(set(img.data[::97])) > 1:
                    return True
            return False
        wait_for("a painted window", painted, 60, every=0.002)
        return (time.perf_counter() - started) * 1000
    finally:
        p.kill()
        p.wait()
        d.close()


def cold_starts(desk, vora, baseline, rounds):
    out = {"vora": [], "khmer_line": []}
    for r in range(rounds):
        w = desk.window(f"cold{r}")
        env = w.env()
        out["vora"].append(first_frame(desk, [vora], env))
        out["khmer_line"].append(first_frame(desk, [baseline], env))
    return out


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--vora", required=True)
    p.add_argument("--service", required=True)
    p.add_argument("--baseline", required=True)
    p.add_argument("--says", type=int, default=100)
    p.add_argument("--rounds", type=int, default=5)
    args = p.parse_args()
    with Desk(args.vora, args.service) as desk:
        starts = cold_starts(desk, args.vora, args.baseline, args.rounds)
        t = says(desk, args.says)
    print(f"say, Send to shown in the other window ({len(t)} says): "
          f"median {statistics.median(t):.1f} ms, p99 {percentile(t, 99):.1f} ms, max {max(t):.1f} ms")
    for name, v in starts.items():
        print(f"cold start to first painted frame, {name} ({len(v)} runs): "
              f"median {statistics.median(v):.0f} ms, min {min(v):.0f} ms, max {max(v):.0f} ms")


if __name__ == "__main__":
    main()
