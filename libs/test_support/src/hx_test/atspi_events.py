#!/usr/bin/python3
"""Writes one line for every AT-SPI event of the desktop's applications that shows a text or
changes one: the monotonic clock's nanoseconds when the event arrived here, its type and the text
it carries (the source's name, an added child's name, an inserted text), separated by tabs, a line
for each text; "listening" once the listeners stand. A reading of the whole tree (atspi_dump.py)
takes a tenth of a second or more, too coarse to time when a text appears; an event is timed to
the ms. Backslash, tab and line break in a text are written as \\\\, \\t and \\n."""
import sys
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, GLib  # pylint: disable=wrong-import-position

EVENTS = ("object:children-changed", "object:property-change:accessible-name", "object:text-changed",
          "object:state-changed:showing")


def field(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def carried(event):
    texts = []
    data = event.any_data
    if isinstance(data, str):
        texts.append(data)
    for accessible in (event.source, data if isinstance(data, Atspi.Accessible) else None):
        if accessible is None:
            continue
        try:
            texts.append(accessible.get_name())
        except GLib.Error:
            pass
    return [text for text in texts if text]


def arrived(event):
    # The clock first: asking for the names takes round trips to the application.
    stamp = time.monotonic_ns()
    for text in carried(event):
        sys.stdout.write("%d\t%s\t%s\n" % (stamp, event.type, field(text)))
    sys.stdout.flush()


def main():
    Atspi.init()
    listener = Atspi.EventListener.new(arrived)
    for kind in EVENTS:
        listener.register(kind)
    sys.stdout.write("listening\n")
    sys.stdout.flush()
    Atspi.event_main()


if __name__ == "__main__":
    main()
