#!/usr/bin/python3
"""A StatusNotifier host for the UI tests: registers itself with the session's
org.kde.StatusNotifierWatcher, so that programs show their tray icons as StatusNotifier items,
and keeps its bus name until it is ended."""
import os
import time

from gi.repository import Gio, GLib

name = "org.kde.StatusNotifierHost-%d" % os.getpid()
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, None, None)
# The watcher may still be starting: asked again for up to 20 seconds.
for attempt in range(200):
    try:
        bus.call_sync("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", "org.kde.StatusNotifierWatcher",
                      "RegisterStatusNotifierHost", GLib.Variant("(s)", (name,)), None, Gio.DBusCallFlags.NONE,
                      -1, None)
        break
    except GLib.Error:
        time.sleep(0.1)
else:
    raise SystemExit("no StatusNotifier watcher")
GLib.MainLoop().run()
