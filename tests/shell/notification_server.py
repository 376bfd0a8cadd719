#!/usr/bin/python3
# A recording notification server for the tests: owns org.freedesktop.Notifications on the session
# bus and writes each Notify call as one JSON line to standard output. Each line of standard input
# sets the capabilities GetCapabilities answers (words separated by blanks), and is confirmed with a
# "ready" line. It ends when its standard input closes.
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

INTERFACE = "org.freedesktop.Notifications"


class Server(dbus.service.Object):
    def __init__(self, bus, capabilities):
        super().__init__(bus, "/org/freedesktop/Notifications")
        self.capabilities = capabilities
        self.last_id = 0

    @dbus.service.method(INTERFACE, in_signature="", out_signature="as")
    def GetCapabilities(self):
        return self.capabilities

    @dbus.service.method(INTERFACE, in_signature="", out_signature="ssss")
    def GetServerInformation(self):
        return ("recorder", "quillora tests", "1", "1.2")

    @dbus.service.method(INTERFACE, in_signature="susssasa{sv}i", out_signature="u")
    def Notify(self, app_name, replaces_id, app_icon, summary, body, actions, hints, timeout):
        self.last_id += 1
        print(json.dumps({"app_name": str(app_name), "app_icon": str(app_icon), "summary": str(summary),
                          "body": str(body)}), flush=True)
        return self.last_id

    @dbus.service.method(INTERFACE, in_signature="u", out_signature="")
    def CloseNotification(self, notification_id):
        pass


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
if bus.request_name(INTERFACE, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit("another notification server owns the name")
server = Server(bus, [])
loop = GLib.MainLoop()


def read_capabilities(*_):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    server.capabilities = line.split()
    print("ready", flush=True)
    return True


GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, read_capabilities)
loop.run()
