#!/usr/bin/python3
"""Lists the accessible objects of the desktop's applications, one a line, as a person's screen
reader finds them: the title of the window, the role, the text (name), the description (where a
tool tip reads back), the extents on the screen (x, y, width, height), 1 when it is showing, the
text it holds (a field's content, a text browser's document) or the current value of a bar, the
attributes of the text's first character ("style:italic;..." sorted, as a screen reader announces
the font), 1 when it is enabled (a person can use it), and 1 when it has the keyboard focus,
separated by tabs; backslash, tab and line break in a field are written as \\\\, \\t and \\n.
With an argument only the applications of that name are listed."""
import sys

import pyatspi


def field(text):
    return (text or "").replace("\\", "\\\\").replace("\t", "\\t").replace("\n", "\\n")


def text_attributes(text):
    # A toolkit that keeps no attributes answers with an error; the text itself still counts.
    try:
        return ";".join(sorted(text.getAttributeRun(0, True)[0]))
    except Exception:  # pylint: disable=broad-except
        return ""


def walk(node, window, out, depth=0):
    if node is None or depth > 64:
        return
    role = node.getRoleName()
    if role in ("dialog", "frame", "window", "alert"):
        window = node.name
    try:
        extents = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
        box = (extents.x, extents.y, extents.width, extents.height)
    except NotImplementedError:
        box = (0, 0, 0, 0)
    state = node.getState()
    showing = state.contains(pyatspi.STATE_SHOWING)
    enabled = state.contains(pyatspi.STATE_ENABLED)
    focused = state.contains(pyatspi.STATE_FOCUSED)
    content = ""
    attributes = ""
    try:
        interfaces = pyatspi.listInterfaces(node)
        if "Text" in interfaces:
            text = node.queryText()
            content = text.getText(0, -1)
            if content:
                attributes = text_attributes(text)
        elif "Value" in interfaces:
            content = "%g" % node.queryValue().currentValue
    except NotImplementedError:
        pass
    out.append("\t".join([field(window), field(role), field(node.name), field(node.description)]
                         + [str(v) for v in box]
                         + ["1" if showing else "0", field(content), field(attributes), "1" if enabled else "0",
                            "1" if focused else "0"]))
    for index in range(node.childCount):
        walk(node.getChildAtIndex(index), window, out, depth + 1)


def main():
    wanted = sys.argv[1] if len(sys.argv) > 1 else None
    out = []
    desktop = pyatspi.Registry.getDesktop(0)
    for index in range(desktop.childCount):
        application = desktop.getChildAtIndex(index)
        if application is None or (wanted is not None and application.name != wanted):
            continue
        for child in range(application.childCount):
            walk(application.getChildAtIndex(child), "", out)
    sys.stdout.write("".join(line + "\n" for line in out))


if __name__ == "__main__":
    main()
