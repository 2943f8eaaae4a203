#!/usr/bin/python3
# A stand-in for the desktop portal's file chooser on a private session bus. It writes each
# OpenFile call (parent window, title, options) as one JSON line to argv[1] and answers with
# argv[2] as the chosen file, or cancels when argv[2] is empty. Prints "ready" once it owns
# the portal's name.
import json
import sys

from gi.repository import Gio, GLib

LOG, ANSWER = sys.argv[1], sys.argv[2]
NODE = Gio.DBusNodeInfo.new_for_xml("""
<node>
  <interface name="org.freedesktop.portal.FileChooser">
    <method name="OpenFile">
      <arg type="s" name="parent_window" direction="in"/>
      <arg type="s" name="title" direction="in"/>
      <arg type="a{sv}" name="options" direction="in"/>
      <arg type="o" name="handle" direction="out"/>
    </method>
  </interface>
</node>""")


def on_call(conn, sender, path, iface, method, params, invocation):
    parent, title, options = params.unpack()
    request = "/org/freedesktop/portal/desktop/request/%s/%s" % (
        sender[1:].replace(".", "_"), options.get("handle_token", "t"))
    with open(LOG, "a") as log:
        log.write(json.dumps({"parent": parent, "title": title, "options": options}) + "\n")
    invocation.return_value(GLib.Variant("(o)", (request,)))

    def respond():
        if ANSWER:
            results = {"uris": GLib.Variant("as", ["file://" + ANSWER])}
            conn.emit_signal(None, request, "org.freedesktop.portal.Request", "Response",
                             GLib.Variant("(ua{sv})", (0, results)))
        else:
            conn.emit_signal(None, request, "org.freedesktop.portal.Request", "Response",
                             GLib.Variant("(ua{sv})", (1, {})))
        return False

    GLib.timeout_add(20, respond)


def on_bus(conn, name):
    conn.register_object("/org/freedesktop/portal/desktop", NODE.interfaces[0], on_call, None, None)


def on_name(conn, name):
    print("ready", flush=True)


Gio.bus_own_name(Gio.BusType.SESSION, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE,
                 on_bus, on_name, lambda *a: sys.exit(1))
GLib.MainLoop().run()
