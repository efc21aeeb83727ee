#!/usr/bin/env bash
# Refuses a map of the code that names what does not exist: every backticked path in the maps below
# must be a file or folder of the tree, every backticked name a word of the sources, and for
# `Class::member` both words. Run by scripts/test.sh; names change, maps must follow.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'EOF_PY'
import glob, os, re, subprocess, sys

MAPS = [
    "libs/serialization/src/transport/README.md",
    "libs/service_layer/README.md",
    "libs/application/README.md",
    "libs/service_layer/src/applicationsharing/README.md",
]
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


problems = []
for map_path in MAPS:
    if not os.path.isfile(map_path):
        problems.append(f"{map_path}: missing")
        continue
    base = os.path.dirname(map_path)
    with open(map_path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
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
