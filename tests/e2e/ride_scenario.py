# A bargained ride, end to end: a rider books a bicycle ride, a signed-in driver whom the operator
# approved bargains its price with the rider in the ride's room, and the rider pays the agreed
# price with the code read off the screen.
#
#   /usr/bin/python3 ride_scenario.py --vora <vora> --service <vora-service>
import os
import re
import struct
import sys
import uuid
import zlib
from decimal import ROUND_HALF_UP, Decimal

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from desk import first, run_scenario, wait_for  # noqa: E402
from scenarios import (AMOUNT, MARKET, MERCHANT, ORDER, SCAN_TO_PAY, crc16, fields, labels,  # noqa: E402
                       read_screen_code, roles, say, shown, unique)

ACCOUNT = "គណនី"
DRIVE_WITH_VORA = "បើកបរជាមួយ Vora"
LEGAL_NAME = "ឈ្មោះពេញ"
NAME_ON_ID = "ឈ្មោះលើអត្តសញ្ញាណប័ណ្ណ"
ID_NUMBER = "លេខអត្តសញ្ញាណប័ណ្ណ"
PHONE = "លេខទូរស័ព្ទ"
BICYCLE = "កង់"
BICYCLE_EN = "Bicycle"
ADD_PHOTO = "បន្ថែមរូប"
INDEPENDENT = "ខ្ញុំបើកបរជាដៃគូឯករាជ្យ។ Vora មិនមែនជានិយោជករបស់ខ្ញុំទេ។"
TRAINED = "ខ្ញុំបានបញ្ចប់វគ្គបណ្តុះបណ្តាលសុវត្ថិភាពរបស់ Vora។"
SEND_FOR_REVIEW = "ផ្ញើឲ្យពិនិត្យ"
PENDING = "បានផ្ញើ។"
ON_DUTY = "ទទួលការជិះ"
RIDE_ROOM = "អតិថិជនជិះ · " + BICYCLE
RIDES = "ជិះ"
TALK = "ជជែក"
DRIVER_PRICE = "តម្លៃអ្នកបើក"
PROPOSE = "ស្នើ"
ALLOW = "យល់ព្រមតម្លៃនេះ"
APP_PRICE = "តម្លៃកម្មវិធី"
AGREED_PRICE = "តម្លៃព្រមព្រៀង"


def buttons():
    at = roles()
    return (at.ROLE_PUSH_BUTTON, at.ROLE_TOGGLE_BUTTON)


def button(window, name, where=None, timeout=30.0):
    """A showing button named `name`, plain or toggling (chips are)."""
    def find():
        return first(where or window.root(), lambda n: n.getRole() in buttons() and n.name == name)
    return wait_for(f"{window.name}: button {name!r}", find, timeout)


def press_enabled(window, node, timeout=30.0):
    at = roles()
    wait_for(f"{window.name}: {node.name!r} enabled", lambda: node.getState().contains(at.STATE_ENABLED), timeout)
    window.press(node)


def money(text):
    """The dollars of "label  $1.25" as a Decimal."""
    found = re.search(r"\$([0-9][0-9,]*\.[0-9]{2})", text)
    assert found, f"no dollar amount in {text!r}"
    return Decimal(found.group(1).replace(",", ""))


def amount_line(window, label, timeout=30.0):
    at = roles()
    return window.find(at.ROLE_LABEL, lambda n: n.startswith(label + "  $"), timeout).name


def photo(path, side=64):
    """A small PNG, as a camera's photo would be picked from the disk."""
    raw = b"".join(b"\x00" + b"".join(bytes((x * 4 % 256, y * 4 % 256, 128)) for x in range(side))
                   for y in range(side))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))
    return path


# Qt's own file dialog, in the app's Khmer: its file name field and its Open button.
FILE_NAME = "ឈ្មោះឯកសារ"
OPEN = "បើក"


def pick_file(window, path):
    """Chooses `path` in the file dialog the window has open."""
    at = roles()
    name = window.find(at.ROLE_TEXT, lambda n: n.startswith(FILE_NAME))
    window.type_into(name, path)
    press_enabled(window, button(window, OPEN))
    window.absent(at.ROLE_TEXT, lambda n: n.startswith(FILE_NAME))


def become_driver(desk, b, legal_name):
    """The driver's form filled in and sent; answers the staff id the operator sees for it."""
    at = roles()
    b.press(b.find(at.ROLE_PUSH_BUTTON, ACCOUNT))
    b.press(b.find(at.ROLE_PUSH_BUTTON, DRIVE_WITH_VORA))
    for label, value in ((LEGAL_NAME, legal_name), (NAME_ON_ID, legal_name.upper()),
                         (ID_NUMBER, "010203045"), (PHONE, "012345678")):
        b.type_keys(b.find(at.ROLE_TEXT, label), value)
    b.press(button(b, BICYCLE))
    for kind in ("selfie", "id-card"):
        b.press(button(b, ADD_PHOTO))
        pick_file(b, photo(os.path.join(desk.folder, f"{kind}.png")))
    for word in (INDEPENDENT, TRAINED):
        box = b.find(at.ROLE_CHECK_BOX, word)
        b.press(box)
        wait_for(f"{word!r} ticked", lambda: box.getState().contains(at.STATE_CHECKED), 10)
    press_enabled(b, button(b, SEND_FOR_REVIEW))
    b.find(at.ROLE_LABEL, lambda n: n.startswith(PENDING), 30)
    waiting = [d for d in desk.service.admin("drivers") if d["legalName"] == legal_name]
    assert len(waiting) == 1 and waiting[0]["vehicleKind"] == "bicycle", waiting
    return waiting[0]["staffId"]


def go_on_duty(b):
    """From the account page: on duty, then the room where bicycle customers talk."""
    at = roles()
    b.press(b.find(at.ROLE_PUSH_BUTTON, ACCOUNT))
    duty = b.find(at.ROLE_CHECK_BOX, ON_DUTY)
    press_enabled(b, duty)
    b.press(button(b, RIDE_ROOM))
    b.find(at.ROLE_TEXT, DRIVER_PRICE)


def book_bicycle(a):
    """Rides, then the bicycle's Order: answers once the pay screen shows the code."""
    at = roles()
    a.press(a.find(at.ROLE_PUSH_BUTTON, MARKET))
    a.press(button(a, RIDES))
    # A card's text reads as its lines, the title first.
    title = a.find(at.ROLE_LABEL, lambda n: n.split("\n")[0] == BICYCLE)
    # The bicycle's card is the text itself or its nearest ancestor holding an Order button.
    card = title
    while first(card, lambda n: n.getRole() == at.ROLE_PUSH_BUTTON and n.name == ORDER) is None:
        card = card.parent
    a.press(button(a, ORDER, where=card))
    a.find(at.ROLE_LABEL, SCAN_TO_PAY, 60)


def ride(desk):
    at = roles()
    a = desk.window("rider")
    a.extra_env["VORA_MERCHANT_ABA"] = MERCHANT
    a.start()
    b = desk.window("driver").start()

    # The driver signs up, sends the form and is approved by the operator; the app reads the
    # review when it starts.
    b.sign_in_by_email(f"driver-{uuid.uuid4().hex[:8]}@example.com", "bicycle-bell", name="Dara")
    staff_id = become_driver(desk, b, unique("Dara Sok"))
    assert desk.service.admin("review", staff_id, "approved")[0]["review"] == "approved"
    assert b.close() == 0, "the driver's app did not exit cleanly"
    b.start()
    go_on_duty(b)

    # The rider books a bicycle ride at the app's price and opens the ride's room from the pay
    # screen.
    book_bicycle(a)
    app_usd = money(amount_line(a, APP_PRICE))
    a.press(button(a, TALK))
    a.find(at.ROLE_TEXT, "តម្លៃអតិថិជន")
    # Both are in the room: each reads the other.
    hello = unique("hello")
    say(a, hello)
    shown(b, hello)
    reply = unique("on my way")
    say(b, reply)
    shown(a, reply)

    # The driver asks more; the rider allows it and orders at that price.
    agreed = app_usd + Decimal("0.75")
    b.type_into(b.find(at.ROLE_TEXT, DRIVER_PRICE), f"{agreed}")
    press_enabled(b, button(b, PROPOSE))
    press_enabled(a, button(a, ALLOW))
    b.find(at.ROLE_LABEL, f"{AGREED_PRICE}  ${agreed}")
    press_enabled(a, button(a, ORDER))
    button(a, TALK)  # back on the pay screen

    # The pay screen says the agreed price, and the code on the display asks for it with the
    # service fee.
    assert money(amount_line(a, AGREED_PRICE)) == agreed
    fee = (agreed * Decimal("0.05")).quantize(Decimal("0.01"), rounding=ROUND_HALF_UP)
    total = f"{agreed + fee:.2f}"

    a.raise_window()

    def code_for_total():
        payload = read_screen_code(desk)
        return payload if payload and fields(payload).get("54") == total else None
    payload = wait_for(f"a code on the screen for {total}", code_for_total, 30, every=0.5)
    f = fields(payload)
    assert f["63"] == crc16(payload[:-4]), f"CRC does not check out: {payload!r}"
    assert fields(f["29"])["00"] == MERCHANT, f["29"]
    assert f["53"] == "840" and f["58"] == "KH" and f["59"] == "VORA", payload
    assert fields(f["62"])["03"] == BICYCLE_EN, f"the code is not for this ride: {payload!r}"
    shown_amount = next(n for n in labels(a) if n.startswith(AMOUNT))
    assert f"${total} " in shown_amount + " ", f"the code asks {total}, the screen shows {shown_amount!r}"


if __name__ == "__main__":
    run_scenario("ride", ride)
