#!/usr/bin/env bash
# Refuses a map of the code that names what does not exist: every backticked path in the maps below
# must be a file or folder of the tree, every backticked name a word of the sources, and for
# `Class::member` both words. A map given with a heading is checked from that heading to the next
# of its level. A table after "<!-- transitions: <file> -->" must list exactly the transitions
# that file adds (addAppTransition<EVENT>(s.from, s.to)): each row's first column names the state,
# its last column every "`EVENT` → `to`" of it. Run by scripts/test.sh; names change, maps must follow.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'EOF_PY'
import glob, os, re, subprocess, sys

MAPS = [
    ("libs/serialization/src/transport/README.md", None),
    ("libs/service_layer/README.md", None),
    ("libs/application/README.md", None),
    ("libs/service_layer/src/applicationsharing/README.md", None),
    ("applications/client/README.md", None),
    ("README.md", "## Glossary"),
]
TRANSITIONS = re.compile(r"^<!-- transitions: (\S+) -->$")
ROW = re.compile(r"addAppTransition<(\w+)>\(s\.(\w+), s\.(\w+)\)")
LEAVES = re.compile(r"`(\w+)` → `(\w+)`")
SOURCES = ["libs", "applications", "tools", "external_libs_w_src", "scripts", "cmake"]
NAME = re.compile(r"^~?[A-Za-z_][A-Za-z0-9_]*(::~?[A-Za-z_][A-Za-z0-9_]*)*$")
FILE = re.compile(r"^[A-Za-z0-9_.+-]+\.(h|cpp|py|sh|md|txt|cmake)$")

words = set()
files = set()
for top in SOURCES:
    for folder, dirs, names in os.walk(top):
        dirs[:] = [d for d in dirs if d not in ("build", "corpus", "__pycache__")]
        for name in names:
            files.add(name)
            if name.endswith((".h", ".cpp", ".py", ".sh", ".txt", ".cmake", ".c")):
                with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as text:
                    words.update(re.findall(r"~?[A-Za-z_][A-Za-z0-9_]*", text.read()))


def exists(path, base):
    path = path.rstrip("/")
    for root in ("", base, os.path.join(base, "src")):
        candidate = os.path.join(root, path)
        if glob.glob(candidate) or os.path.exists(candidate):
            return True
    return False


def section(map_path, heading):
    """The map's lines with their numbers, from the heading to the next one of its level."""
    with open(map_path, encoding="utf-8") as text:
        lines = list(enumerate(text, 1))
    if heading is None:
        return lines
    level = heading.split(" ")[0] + " "
    start = next((i for i, (_, line) in enumerate(lines) if line.rstrip("\n") == heading), None)
    if start is None:
        return None
    end = next((i for i in range(start + 1, len(lines)) if lines[i][1].startswith(level)), len(lines))
    return lines[start:end]


def transitions_of(source):
    with open(source, encoding="utf-8") as text:
        return {(event, origin, to) for event, origin, to in ROW.findall(text.read())}


def check_transitions(map_path, lines, problems):
    """Each marked table against the transitions its source file adds."""
    for index, (number, line) in enumerate(lines):
        marker = TRANSITIONS.match(line.strip())
        if not marker:
            continue
        source = marker.group(1)
        if not os.path.isfile(source):
            problems.append(f"{map_path}:{number}: {source}: no such file")
            continue
        listed = set()
        for _, row in lines[index + 1:]:
            if not row.startswith("|"):
                break
            cells = [cell.strip() for cell in row.strip().strip("|").split("|")]
            state = re.fullmatch(r"`(\w+)`", cells[0])
            if state:
                listed |= {(event, state.group(1), to) for event, to in LEAVES.findall(cells[-1])}
        added = transitions_of(source)
        for event, origin, to in sorted(added - listed):
            problems.append(f"{map_path}:{number}: {source} adds {origin} --{event}--> {to}; the table leaves it out")
        for event, origin, to in sorted(listed - added):
            problems.append(f"{map_path}:{number}: the table lists {origin} --{event}--> {to}; {source} adds no such row")


problems = []
for map_path, heading in MAPS:
    if not os.path.isfile(map_path):
        problems.append(f"{map_path}: missing")
        continue
    base = os.path.dirname(map_path)
    lines = section(map_path, heading)
    if lines is None:
        problems.append(f"{map_path}: no heading \"{heading}\"")
        continue
    check_transitions(map_path, lines, problems)
    for number, line in lines:
        for token in re.findall(r"`([^`]+)`", line):
            token = re.sub(r"\(.*\)$", "", token.strip())
            where = f"{map_path}:{number}: `{token}`"
            if "<" in token or " " in token or '"' in token:
                continue
            if "/" in token:
                if not exists(token, base):
                    problems.append(f"{where}: no such file or folder")
            elif FILE.match(token) or re.match(r"^[A-Za-z0-9_]+\.[a-z]+\*?$", token):
                if token.rstrip("*") not in files and not any(f.startswith(token.rstrip("*")) for f in files):
                    problems.append(f"{where}: no such file")
            elif NAME.match(token):
                missing = [w for w in token.split("::") if w not in words]
                if missing:
                    problems.append(f"{where}: {', '.join(missing)} found nowhere in the sources")
for p in problems:
    print(p, file=sys.stderr)
if problems:
    sys.exit(1)
print("maps: every backticked name and path exists")
EOF_PY
