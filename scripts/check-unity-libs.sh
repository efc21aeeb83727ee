#!/usr/bin/env bash
# Refuses a file-local name defined in two source files of one library.
#   scripts/check-unity-libs.sh BUILD_DIR   any configured build folder (batches or not)
# In a unity batch a file's own helper can lose a call to another file's helper of the same name: the
# batch picks another overload, with no error, and the sanitizer build then tests other code than
# the build that ships. So a name with internal linkage (in an anonymous namespace, `static` at
# namespace scope, a namespace-scope constant) is unique within its library, whatever the batches
# are today: a new file shifts them. A file-local function is also not named as a function of
# namespace std: a standard header that another file of the batch includes makes it an overload
# found through the arguments (a local quoted(std::string const&) lost its calls to std::quoted).
# The names come from universal-ctags, read from the sources alone (a few CPU seconds in all).
set -euo pipefail
build=$(cd "${1:?a configured build folder}" && pwd)
cd "$(dirname "$0")/.."
# Debian's universal-ctags; a plain `ctags` may be another implementation without JSON output.
ctags=$(command -v ctags-universal || command -v ctags) ||
  { echo "universal-ctags missing: run scripts/install-deps.sh" >&2; exit 2; }
exec python3 - "$build" "$ctags" <<'EOF'
import collections, glob, json, os, re, subprocess, sys

build, ctags = sys.argv[1], sys.argv[2]
ninja = open(os.path.join(build, "build.ninja")).read()
unity = re.compile(r"/CMakeFiles/([^/]+)\.dir/Unity/unity_\d+_cxx\.cxx$")
owner = re.compile(r"CMakeFiles/([^/]+)\.dir/")
libraries = collections.defaultdict(set)  # target -> its source files
for entry in json.load(open(os.path.join(build, "compile_commands.json"))):
    found = unity.search(entry["file"])
    if found:
        with open(entry["file"]) as unit:
            libraries[found.group(1)].update(re.findall(r'^#include "(.+)"$', unit.read(), re.M))
    else:
        # Files compiled one by one: a folder without batches, or a file kept out of them.
        found = owner.search(entry.get("output") or entry["command"])
        if found:
            libraries[found.group(1)].add(entry["file"])
libraries = {target: sources for target, sources in libraries.items()
             if re.search(rf"/lib{re.escape(target)}\.a:", ninja)}
if not libraries:
    sys.exit(f"no library in {build}/compile_commands.json")

# The public functions of namespace std, from the newest libstdc++ headers (both compilers use them).
standard = max(glob.glob("/usr/include/c++/[0-9]*"), key=lambda path: int(os.path.basename(path)))
extensions = ("tr1", "tr2", "experimental", "ext", "debug", "parallel", "pstl", "backward", "decimal")
run = subprocess.run([ctags, "-R", "--output-format=json", "--language-force=C++", "--c++-kinds=fp",
                      "--fields=+Z", "--extras=-F", *(f"--exclude={folder}" for folder in extensions),
                      "-f", "-", standard],
                     check=True, capture_output=True, text=True)
std_functions = set()
for line in run.stdout.splitlines():
    if line.startswith('{"_type": "tag"'):
        tag = json.loads(line)
        scope = tag.get("scope", "").replace("::__cxx11", "").split("::")
        # std and its public namespaces (filesystem, chrono, ...), which the arguments bring in.
        if tag.get("scopeKind") == "namespace" and scope[0] == "std" and not tag["name"].startswith("_") \
                and not any(part.startswith("_") for part in scope):
            std_functions.add(tag["name"])

anonymous = re.compile(r"(^|::)__anon[0-9a-f]+(::|$)")
constant = re.compile(r"\bconstexpr\b|\bconst\s*$")

def file_local(tag, scoped_enums):
    """True for a name the tag's file defines with internal linkage, at namespace scope."""
    kind, scope = tag["kind"], tag.get("scope", "")
    at_namespace = tag.get("scopeKind", "namespace") == "namespace"
    properties = tag.get("properties", "").split(",")
    if kind == "enumerator":
        # An unscoped enum's values are names of the namespace that holds it.
        parent, _, _ = scope.rpartition("::")
        return tag.get("scopeKind") == "enum" and parent.rpartition("::")[2].startswith("__anon") \
            and scope not in scoped_enums
    if kind not in ("function", "prototype", "variable", "class", "struct", "union", "enum", "typedef"):
        return False
    if not at_namespace:
        return False
    if anonymous.search(scope) or "static" in properties:
        return True
    if kind == "variable" and "extern" not in properties and "inline" not in properties:
        # A namespace-scope constant that is neither extern nor inline is local to its file.
        declaration = tag.get("pattern", "").split(tag["name"])[0]
        return bool(constant.search(declaration) or tag.get("typeref", "").endswith(" const"))
    return False

failed = False
for library, sources in sorted(libraries.items()):
    run = subprocess.run(
        [ctags, "--output-format=json", "--language-force=C++", "--c++-kinds=+p-m-l-z-h-D",
         "--fields=+Zf", "--fields-C++=+{properties}", "--extras=+F", "-f", "-", *sorted(sources)],
        check=True, capture_output=True, text=True)
    tags = [json.loads(line) for line in run.stdout.splitlines() if line.startswith('{"_type": "tag"')]
    scoped_enums = {(tag["scope"] + "::" if tag.get("scope") else "") + tag["name"]
                    for tag in tags if tag["kind"] == "enum" and "scopedenum" in tag.get("properties", "")}
    files_of = collections.defaultdict(set)
    functions = set()
    for tag in tags:
        if file_local(tag, scoped_enums):
            files_of[tag["name"]].add(os.path.relpath(tag["path"]))
            if tag["kind"] in ("function", "prototype"):
                functions.add(tag["name"])
    clashes = {name: files for name, files in files_of.items() if len(files) > 1}
    clashes.update({name: files_of[name] | {"std::" + name} for name in functions & std_functions})
    print(f"{library}: {len(sources)} files, {len(files_of)} file-local names: "
          f"{'ok' if not clashes else f'{len(clashes)} not unique'}")
    for name, files in sorted(clashes.items()):
        failed = True
        print(f"  {name}: {', '.join(sorted(files))}")
if failed:
    print("File-local names must be unique within a library (README, unity batches): rename the "
          "helpers above after their file or their job.")
    sys.exit(1)
EOF
