#!/usr/bin/python3
# A recording stand-in for the user's service manager: owns org.freedesktop.systemd1 on the session bus
# and writes each StartTransientUnit and StopUnit call as one JSON line to standard output (with the
# children each listed process had at the moment of the call). Jobs end, with "JobRemoved", after the
# reply. A line of standard input sets how later starts go ("accept", "refuse": the call fails, "fail":
# the job fails) and is confirmed with a "ready" line. It ends when its standard input closes.
import json
import sys

import dbus
import dbus.service
from dbus.mainloop.glib import DBusGMainLoop
from gi.repository import GLib

NAME = "org.freedesktop.systemd1"
INTERFACE = "org.freedesktop.systemd1.Manager"
PATH = "/org/freedesktop/systemd1"


def children(pid):
    try:
        with open(f"/proc/{pid}/task/{pid}/children") as f:
            return [int(p) for p in f.read().split()]
    except OSError:
        return None


def plain(value):
    if isinstance(value, (dbus.Array, list)):
        return [plain(v) for v in value]
    if isinstance(value, (dbus.String, str)):
        return str(value)
    if isinstance(value, dbus.Boolean):
        return bool(value)
    return int(value)


class Manager(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, PATH)
        self.mode = "accept"
        self.jobs = 0

    @dbus.service.signal(INTERFACE, signature="uoss")
    def JobRemoved(self, job_id, job, unit, result):
        pass

    def job(self, unit, result):
        self.jobs += 1
        job_id, path = self.jobs, f"{PATH}/job/{self.jobs}"
        GLib.idle_add(lambda: self.JobRemoved(job_id, path, unit, result) and False)
        return dbus.ObjectPath(path)

    @dbus.service.method(INTERFACE, in_signature="ssa(sv)a(sa(sv))", out_signature="o")
    def StartTransientUnit(self, name, mode, properties, aux):
        props = {str(k): plain(v) for k, v in properties}
        print(json.dumps({"call": "StartTransientUnit", "name": str(name), "mode": str(mode), "properties": props,
                          "children": {str(p): children(p) for p in props.get("PIDs", [])}}), flush=True)
        if self.mode == "refuse":
            raise dbus.exceptions.DBusException(f"Unit {name} already exists.", name="org.freedesktop.systemd1.UnitExists")
        return self.job(str(name), "failed" if self.mode == "fail" else "done")

    @dbus.service.method(INTERFACE, in_signature="ss", out_signature="o")
    def StopUnit(self, name, mode):
        print(json.dumps({"call": "StopUnit", "name": str(name), "mode": str(mode)}), flush=True)
        return self.job(str(name), "done")


DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
if bus.request_name(NAME, dbus.bus.NAME_FLAG_DO_NOT_QUEUE) != dbus.bus.REQUEST_NAME_REPLY_PRIMARY_OWNER:
    sys.exit("another service manager owns the name")
manager = Manager(bus)
loop = GLib.MainLoop()


def read_mode(*_):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    manager.mode = line.strip()
    print("ready", flush=True)
    return True


GLib.io_add_watch(sys.stdin.fileno(), GLib.IO_IN | GLib.IO_HUP, read_mode)
print("ready", flush=True)
loop.run()
