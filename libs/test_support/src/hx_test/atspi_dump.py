#!/usr/bin/python3
"""Lists the accessible objects of the desktop's applications, one a line, as a person's screen
reader finds them: the title of the window, the role, the text (name), the description (where a
tool tip reads back), the extents on the screen (x, y, width, height), 1 when it is showing, the
text it holds (a field's content, a text browser's document) or the current value of a bar, the
attributes of the text's first character ("style:italic;..." sorted, as a screen reader announces
the font), 1 when it is enabled (a person can use it), and 1 when it has the keyboard focus,
separated by tabs; backslash, tab and line break in a field are written as \\\\, \\t and \\n.
With an argument only the applications of that name are listed.

It asks the accessibility bus directly, as the AT-SPI library does, but keeps many questions on the
way at once: one question after the other, each waiting for the application's answer, makes a
reading take seconds on a busy machine. Any failed question but a text's attributes ends it with
nothing written, as a reader's error would."""
import os
import sys
from collections import deque

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # pylint: disable=wrong-import-position

ACCESSIBLE = "org.a11y.atspi.Accessible"
PREFIX = "org.a11y.atspi."
NULL_PATH = "/org/a11y/atspi/null"
# Enough questions on the way that the application never waits for the next; more would only queue
# there, ahead of what the test does meanwhile.
IN_FLIGHT = 64
WINDOW_ROLES = ("dialog", "frame", "window", "alert")


def field(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def bus_address():
    address = os.environ.get("AT_SPI_BUS_ADDRESS")
    if address:
        return address
    session = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    reply = session.call_sync("org.a11y.Bus", "/org/a11y/bus", "org.a11y.Bus", "GetAddress", None,
                              GLib.VariantType.new("(s)"), Gio.DBusCallFlags.NONE, -1, None)
    return reply.unpack()[0]


class Node:  # pylint: disable=too-few-public-methods,too-many-instance-attributes
    def __init__(self, bus, path, depth):
        self.bus, self.path, self.depth = bus, path, depth
        self.role = self.name = self.description = self.content = self.attributes = ""
        self.box = (0, 0, 0, 0)
        self.states = (0, 0)
        self.children = []


class Reader:
    def __init__(self, connection):
        self.connection = connection
        self.waiting = deque()
        self.running = 0
        self.failure = None
        self.loop = GLib.MainLoop()

    def ask(self, node, interface, method, arguments, answer, optional=False):
        """Calls `method`; `answer` gets the reply's values. A failure ends the reading unless
        `optional`, which then gives `answer` None."""
        self.waiting.append((node, interface, method, arguments, answer, optional))
        self.send()

    def prop(self, node, interface, name, answer):
        """Reads the property `name`; `answer` gets its value."""
        self.ask(node, "org.freedesktop.DBus.Properties", "Get", GLib.Variant("(ss)", (interface, name)),
                 lambda reply: answer(reply[0]))

    def send(self):
        while self.waiting and self.running < IN_FLIGHT and self.failure is None:
            node, interface, method, arguments, answer, optional = self.waiting.popleft()
            self.running += 1
            self.connection.call(node.bus, node.path, interface, method, arguments, None, Gio.DBusCallFlags.NONE,
                                 -1, None, self.answered, (answer, optional))

    def answered(self, connection, result, how):
        answer, optional = how
        self.running -= 1
        try:
            reply = connection.call_finish(result).unpack()
        except GLib.Error as error:
            if not optional:
                self.failure = error
            reply = None
        if self.failure is None and (reply is not None or optional):
            answer(reply)
        self.send()
        if self.running == 0 and (not self.waiting or self.failure is not None):
            self.loop.quit()

    def run(self):
        if self.running:
            self.loop.run()

    def children(self, node, each):
        """`each` gets every child of `node` that is there, in order, once they are all known."""
        def counted(count):
            slots = [None] * count
            left = [count]

            def child(index, reference):
                bus, path = reference[0]
                if path != NULL_PATH:
                    slots[index] = (bus, path)
                left[0] -= 1
                if left[0] == 0:
                    each([slot for slot in slots if slot is not None])

            if count == 0:
                each([])
            for index in range(count):
                self.ask(node, ACCESSIBLE, "GetChildAtIndex", GLib.Variant("(i)", (index,)),
                         lambda reply, index=index: child(index, reply))
        self.prop(node, ACCESSIBLE, "ChildCount", counted)

    def walk(self, node):
        """Asks everything the line of `node` needs, and then its children."""
        if node.depth > 64:
            return

        def role(reply):
            node.role = Atspi.role_get_name(reply[0])

        def name(value):
            node.name = value

        def description(value):
            node.description = value

        def states(reply):
            node.states = (reply[0] + [0, 0])[:2]

        def extents(reply):
            node.box = tuple(reply[0])

        def content(reply):
            node.content = reply[0]
            if node.content:
                self.ask(node, PREFIX + "Text", "GetAttributeRun", GLib.Variant("(ib)", (0, True)), attributes,
                         optional=True)

        def attributes(reply):
            # A toolkit that keeps no attributes answers with an error; the text itself still counts.
            if reply is not None:
                node.attributes = ";".join(sorted(key + ":" + value for key, value in reply[0].items()))

        def value(number):
            node.content = "%g" % number

        def interfaces(reply):
            names = [name[len(PREFIX):] if name.startswith(PREFIX) else name for name in reply[0]]
            if "Component" in names:
                self.ask(node, PREFIX + "Component", "GetExtents", GLib.Variant("(u)", (0,)), extents)
            if "Text" in names:
                self.ask(node, PREFIX + "Text", "GetText", GLib.Variant("(ii)", (0, -1)), content)
            elif "Value" in names:
                self.prop(node, PREFIX + "Value", "CurrentValue", value)

        def children(references):
            node.children = [Node(bus, path, node.depth + 1) for bus, path in references]
            for child in node.children:
                self.walk(child)

        self.ask(node, ACCESSIBLE, "GetRole", None, role)
        self.prop(node, ACCESSIBLE, "Name", name)
        self.prop(node, ACCESSIBLE, "Description", description)
        self.ask(node, ACCESSIBLE, "GetState", None, states)
        self.ask(node, ACCESSIBLE, "GetInterfaces", None, interfaces)
        self.children(node, children)


def has(states, state):
    number = int(state)
    return bool(states[number // 32] & (1 << (number % 32)))


def lines(node, window, out):
    if node.depth > 64:
        return
    if node.role in WINDOW_ROLES:
        window = node.name
    out.append("\t".join([field(window), field(node.role), field(node.name), field(node.description)]
                         + [str(v) for v in node.box]
                         + ["1" if has(node.states, Atspi.StateType.SHOWING) else "0", field(node.content),
                            field(node.attributes), "1" if has(node.states, Atspi.StateType.ENABLED) else "0",
                            "1" if has(node.states, Atspi.StateType.FOCUSED) else "0"]))
    for child in node.children:
        lines(child, window, out)


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else None
    connection = Gio.DBusConnection.new_for_address_sync(
        bus_address(),
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)
    reader = Reader(connection)
    desktop = Node("org.a11y.atspi.Registry", "/org/a11y/atspi/accessible/root", 0)
    applications = []

    def application_named(node, value):
        if wanted is None or value == wanted:
            applications.append(node)
            reader.children(node, lambda references: tops(node, references))

    def tops(application, references):
        application.children = [Node(bus, path, 0) for bus, path in references]
        for child in application.children:
            reader.walk(child)

    def found(references):
        desktop.children = [Node(bus, path, 0) for bus, path in references]
        for application in desktop.children:
            reader.prop(application, ACCESSIBLE, "Name", lambda value, node=application: application_named(node, value))

    reader.children(desktop, found)
    reader.run()
    if reader.failure is not None:
        sys.stderr.write("%s\n" % reader.failure.message)
        sys.exit(1)
    out = []
    for application in desktop.children:
        if application in applications:
            for child in application.children:
                lines(child, "", out)
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
