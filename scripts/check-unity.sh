#!/usr/bin/env bash
# Refuses a clash between the test files of one binary before a unity build can meet it.
#   scripts/check-unity.sh BUILD_DIR [JOBS]   BUILD_DIR configured with -DHX_UNITY_TESTS=ON
# A unity build compiles a binary's test files eight to a unit, so a file-local name defined in two
# files (a helper, a constant, a type in an anonymous namespace) is an error only when both fall
# into one batch, and a new file shifts the batches. This check compiles every unity-built binary's
# files as one unit, syntax only, with the build's own flags: each clash shows, whatever the batches.
# A target's moc output is made first (its _autogen target), so a missing one is not taken for a clash.
set -euo pipefail
build=${1:?build folder configured with -DHX_UNITY_TESTS=ON}
jobs=${2:-$(nproc)}
cd "$(dirname "$0")/.."
exec python3 - "$build" "$jobs" <<'EOF'
import concurrent.futures, json, os, re, shlex, subprocess, sys

build, jobs = sys.argv[1], int(sys.argv[2])
unity = re.compile(r"/CMakeFiles/([^/]+)\.dir/Unity/unity_\d+_cxx\.cxx$")
targets = {}  # target -> (compile command of one of its units, its source files in order)
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    found = unity.search(entry["file"])
    if not found:
        continue
    command, sources = targets.setdefault(found.group(1), (entry, []))
    with open(entry["file"]) as unit:
        sources += re.findall(r'^#include "(.+)"$', unit.read(), re.M)
if not targets:
    sys.exit(f"no unity-built test binary in {build}: configure it with -DHX_UNITY_TESTS=ON")

# Qt's moc writes files the sources include; the autogen targets build what moc needs, once.
known = subprocess.run(["ninja", "-C", build, "-t", "targets", "all"], capture_output=True, text=True,
                       check=True).stdout
autogen = [t + "_autogen" for t in sorted(targets) if re.search(rf"^{t}_autogen:", known, re.M)]
if autogen:
    subprocess.run(["cmake", "--build", build, "-j", str(jobs), "--target", *autogen], check=True,
                   stdout=subprocess.DEVNULL)

out = os.path.abspath(os.path.join(build, "unity-check"))
os.makedirs(out, exist_ok=True)

def check(target):
    entry, sources = targets[target]
    whole = os.path.join(out, target + ".cxx")
    with open(whole, "w") as unit:
        unit.write("".join(f'#include "{source}"\n' for source in sorted(sources)))
    words = shlex.split(entry["command"])
    # Drop the output and the input; keep every flag, so the unit sees what the build sees.
    args, skip = [], False
    for word in words:
        if skip:
            skip = False
        elif word in ("-o", "-c"):
            skip = True
        elif word != entry["file"]:
            args.append(word)
    run = subprocess.run(args + ["-fsyntax-only", whole], cwd=entry["directory"],
                         capture_output=True, text=True)
    return target, len(sources), run.returncode, run.stderr

failed = False
with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
    for target, count, status, errors in pool.map(check, sorted(targets)):
        print(f"{target}: {count} files in one unit: {'ok' if status == 0 else 'CLASH'}")
        if status:
            failed = True
            print(errors, end="")
if failed:
    print("Test files of one binary clash in a unity build: give the file-local names above names "
          "of their own (README, unity-safe test files).")
    sys.exit(1)
EOF
