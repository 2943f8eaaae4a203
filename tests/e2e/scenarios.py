# End-to-end scenarios: two real vora windows on a virtual display, one real vora-service, driven
# through the accessibility tree.
#
#   /usr/bin/python3 scenarios.py <scenario> --vora <vora> --service <vora-service>
import argparse
import os
import subprocess
import sys
import uuid

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desk import Events, run_on_desk, wait_for  # noqa: E402

# The texts a Khmer reader hears (a fresh install starts in Khmer).
MESSAGE_FIELD = "សារ"
MESSAGE_LIST = "សារ"
SEND = "ផ្ញើ"
LINKED = "អ្នកប្រើទាក់ទងគ្នាតាម iroh។"
MARKET = "ស្វែងរកម្ហូប ឬភោជនីយដ្ឋាន"
KITCHEN = "បាយសាច់ជ្រូកចំការមន"
ADD = "បន្ថែម"
MINUS = "−"
ORDER = "បញ្ជាទិញ"
MERCHANT = "e2e_shop@aba"
SCAN_TO_PAY = "ស្កេនកូដ QR ដើម្បីបង់"
AMOUNT = "ចំនួនទឹកប្រាក់"
KITCHEN_EN = "Chamkarmon pork rice"


def roles():
    import pyatspi
    return pyatspi


def say(window, text):
    """Writes `text` in the message field and presses Send, as a reader's user would."""
    at = roles()
    field = window.find(at.ROLE_TEXT, MESSAGE_FIELD)
    window.type_into(field, text)
    send = window.find(at.ROLE_PUSH_BUTTON, SEND)
    wait_for("Send enabled", lambda: send.getState().contains(at.STATE_ENABLED), 10)
    window.press(send)


def chat_lines(window):
    """The text of every line of the message list, oldest first."""
    at = roles()
    lst = window.find(at.ROLE_LIST, MESSAGE_LIST)
    return [lst.getChildAtIndex(i).name for i in range(lst.childCount)]


def shown(window, text, timeout=30.0):
    """Waits until a line ending in `text` is in the window's message list; returns the line."""
    def line():
        return next((l for l in chat_lines(window) if l.endswith(": " + text)), None)
    return wait_for(f"{window.name} to show {text!r}", line, timeout)


def linked(window, timeout=60.0):
    at = roles()
    window.find(at.ROLE_LABEL, lambda n: n.startswith(LINKED), timeout)


def unique(word):
    return f"{word} {uuid.uuid4().hex[:8]}"


def chat(desk):
    a = desk.window("a").start()
    b = desk.window("b").start()

    # Through the relay: A says, B's reader is told of the new line and reads it with its speaker.
    told = Events("object:children-changed:add")
    text = unique("សួស្តី")
    say(a, text)
    line = shown(b, text)
    speaker = line[: -len(": " + text)]
    assert speaker, f"no speaker in {line!r}"
    told.wait("B to announce the new line",
              lambda e: e.source.get_process_id() == b.process.pid and e.any_data.get_name() == line)
    told.close()
    shown(a, text)

    # The relay gone, the two windows still reach each other on their direct link.
    linked(a)
    linked(b)
    desk.service.stop()
    direct = unique("direct")
    say(a, direct)
    shown(b, direct)
    reply = unique("reply")
    say(b, reply)
    shown(a, reply)


def open_kitchen(window):
    """From the front room to the kitchen's screen, through the market."""
    at = roles()
    window.press(window.find(at.ROLE_PUSH_BUTTON, MARKET))
    window.press(window.find(at.ROLE_PUSH_BUTTON, lambda n: KITCHEN in n))
    window.find(at.ROLE_LABEL, KITCHEN)


def labels(window):
    at = roles()
    return sorted(n.name for n in window.all(at.ROLE_LABEL) if n.name)


def cart_labels(window):
    """What the kitchen's screen says of the cart: its amounts and the dishes' counts."""
    return [n for n in labels(window) if "$" in n or n.isdigit()]


def restart(desk):
    at = roles()
    a = desk.window("a").start()
    text = unique("kept")
    say(a, text)
    shown(a, text)
    history = chat_lines(a)
    open_kitchen(a)
    a.press(a.find(at.ROLE_PUSH_BUTTON, ADD))
    a.find(at.ROLE_PUSH_BUTTON, MINUS)  # the dish is in the cart: its stepper shows
    cart = cart_labels(a)
    assert "1" in cart and any("$" in n for n in cart), cart
    assert a.close() == 0, "vora did not exit cleanly"

    a.start()
    shown(a, text)
    assert chat_lines(a) == history, f"history changed across the restart: {history} -> {chat_lines(a)}"
    open_kitchen(a)
    a.find(at.ROLE_PUSH_BUTTON, MINUS)
    try:
        wait_for("the same cart", lambda: cart_labels(a) == cart, 10)
    except AssertionError:
        raise AssertionError(f"the cart changed across the restart: {cart} -> {cart_labels(a)}")


def fields(payload):
    """The data objects of an EMV QR payload: two-digit id, two-digit length, value."""
    out, i = {}, 0
    while i < len(payload):
        tag, n = payload[i:i + 2], int(payload[i + 2:i + 4])
        out[tag] = payload[i + 4:i + 4 + n]
        i += 4 + n
    assert i == len(payload), f"payload does not parse: {payload!r}"
    return out


def crc16(text):
    crc = 0xFFFF
    for byte in text.encode():
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021) if crc & 0x8000 else crc << 1
            crc &= 0xFFFF
    return f"{crc:04X}"


def read_screen_code(desk):
    """The QR code on the display, captured from the screen and decoded by zbar."""
    shot = os.path.join(desk.folder, "screen.png")
    subprocess.run(["import", "-window", "root", shot], env=desk.env, check=True)
    out = subprocess.run(["zbarimg", "-q", "--raw", shot], capture_output=True, text=True)
    return out.stdout.strip()


def pay(desk):
    at = roles()
    a = desk.window("a")
    a.extra_env["VORA_MERCHANT_ABA"] = MERCHANT
    a.start()
    open_kitchen(a)
    a.press(a.find(at.ROLE_PUSH_BUTTON, ADD))
    a.press(a.find(at.ROLE_PUSH_BUTTON, ORDER))
    a.find(at.ROLE_LABEL, SCAN_TO_PAY, 60)
    payload = wait_for("a readable code on the screen", lambda: read_screen_code(desk), 20, every=0.5)
    f = fields(payload)
    assert f["63"] == crc16(payload[:-4]), f"CRC does not check out: {payload!r}"
    assert fields(f["29"])["00"] == MERCHANT, f["29"]
    assert f["53"] == "840" and f["58"] == "KH", payload
    assert f["59"] == "VORA", payload
    assert fields(f["62"])["03"] == KITCHEN_EN, f"the code is not for this kitchen: {payload!r}"
    # The amount the code asks for is the one the pay screen shows.
    amount = f["54"]
    shown_amount = next(n for n in labels(a) if n.startswith(AMOUNT))
    assert f"${amount} " in shown_amount + " ", f"the code asks {amount}, the screen shows {shown_amount!r}"


SCENARIOS = {"chat": chat, "restart": restart, "pay": pay}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("scenario", choices=sorted(SCENARIOS))
    p.add_argument("--vora", required=True)
    p.add_argument("--service", required=True)
    args = p.parse_args()
    run_on_desk(args.scenario, SCENARIOS[args.scenario], args.vora, args.service)


if __name__ == "__main__":
    main()
