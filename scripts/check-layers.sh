#!/usr/bin/env bash
# Refuses an include that goes against the layer order of the libraries and the client program
# (README, "Layers"). Every source below libs/<library>/src and applications/client/src sits on one
# layer; a file may include its own layer and the layers below, never one above. The exceptions
# that exist are listed below, each with its why; an exception that no longer occurs is refused
# too, so the list stays true.
# Tests, benchmarks and fuzz targets sit above every library and are not checked.
# --markdown prints the layer table with the reasons written above each layer, and the exceptions;
# the README's "Layers" section holds exactly that output, and a check without options refuses a
# README that differs.
set -euo pipefail
cd "$(dirname "$0")/.."
exec python3 - "$@" <<'EOF'
import fnmatch, os, re, sys

# Bottom to top. A pattern names files below libs/ as <library>/<path in src>, and those below
# applications/client/src as client/<path in src>; of the patterns that match a file, the one with
# the longest start before its first wildcard places it, so a folder's pattern places the folder
# and a file's pattern takes that file out of it (on ties, the lower layer). The root of
# libs/manager/src is split file by file: the floor every layer may use, and the roof that starts
# the library and writes the log; so is the serialization library's root. A file's own pattern
# stays only where the file has a reason of its own to sit on another layer than its folder; that
# reason, and why the file stays in its folder, is written above its layer.
LAYERS = [
    # Who owns the peer of a loopback connection needs only Boost.Asio and /proc: a library of its
    # own, so that the HTTP tunnel client, which links none of ours, asks it the same way.
    ("peer_owner", ["peer_owner/*"]),
    # The singleton template and the clock include only the standard library, so threads may use them;
    # they stay in policies/ and time/ with the contracts and clocks built over them.
    ("manager floor", [
        "manager/ErrorID.*", "manager/EnumNames.*", "manager/str_utils.*", "manager/FullLog.h",
        "manager/setex.h", "manager/PlatformInfo.h", "manager/ControlFlowComment.*",
        "manager/StringTokenizer.*", "manager/plumo_rand.h", "manager/basic_service.*",
        "manager/policies/Singleton.*", "manager/time/Time.*",
    ]),
    # Signals post to threads; threads are shared objects with signals: one layer.
    ("manager core", ["manager/delegate/*", "manager/threading/*"]),
    # The threading contracts objects mix in, over the core's threads and locks.
    ("manager policies", ["manager/policies/*"]),
    # Timers and their statistics, dates and times; the layer timer runs on a thread of its own.
    ("manager time", ["manager/time/*", "manager/LogTiming.*"]),
    # Rectangles and regions need only the core; the tile grid turns into regions and back. They
    # stay in graphic/ with the bitmaps drawn over them.
    ("manager geometry", [
        "manager/graphic/Rect.*", "manager/graphic/Region.*", "manager/graphic/ZRegion.*",
        "manager/graphic/RegionPlanning.cpp", "manager/graphic/RegionQt.cpp", "manager/graphic/RelativeRectRegion.h",
    ]),
    # The chained byte buffer, pooled allocation, bit grids, checksums and Base64.
    ("manager mem", ["manager/mem/*"]),
    # Files, paths and streams.
    ("manager io", ["manager/io/*"]),
    # Child processes start from a path beside the program, write their pipes in full, wait on
    # time-out timers and keep their owner's thread rule in a policy. They stay in threading/ beside
    # the threads whose waits they use.
    ("manager process", [
        "manager/threading/Process.h", "manager/threading/ProcessOptions.h", "manager/threading/ProcessTools.h",
        "manager/threading/unix/*",
    ]),
    # zlib streams over the buffers.
    ("manager deflate", ["manager/deflate/*"]),
    # The XML reader and writer.
    ("manager xml", ["manager/xml/*"]),
    # Bitmaps, colours and pictures drawn over the geometry and the buffers.
    ("manager graphic", ["manager/graphic/*"]),
    # An icon is drawn from bitmap assets. It stays in io/: it makes the file path's icon.
    ("manager icon", ["manager/io/Icon.*"]),
    # The command line and its options.
    ("manager command_line", ["manager/command_line/*"]),
    # Qt signals forwarded to any callable.
    ("manager sigfwd", ["manager/sigfwd/*"]),
    # The library's start and release and the log's implementation reach every part of it; the
    # count of live instances is told at the release.
    ("manager roof", [
        "manager/manager.*", "manager/LifecyclePolicy.h", "manager/unix/*", "manager/FullLog.cpp", "manager/LogEvent.h", "manager/LogContainer.*",
        "manager/LogCleaner.*", "manager/LogDirectory.cpp", "manager/LogSetup.cpp",
        "manager/SessionLog.*", "manager/QtMessageLog.*", "manager/SettingsPersister.*",
        "manager/StartVocabulary.*", "manager/encrypt.*", "manager/plumo_rand.cpp",
    ]),
    # The library's lifetime signal and the worker threads that follow it need only the foundation,
    # so that every layer of the library can use them; files of the root, which the roof shares.
    ("serialization floor", [
        "serialization/Naming.*", "serialization/ClassVersion.*", "serialization/SerializationLifetime.*",
        "serialization/WorkerThread.*",
    ]),
    # Addresses, the libcurl wrapper, the creator stacks, channel ids and the tunnel's port rules
    # need only the foundation; the source-sink connector numbers its channels with the id manager.
    # They stay in transport/, where the connections that use them are.
    ("serialization transport floor", [
        "serialization/transport/Url.*", "serialization/transport/UrlParser.*",
        "serialization/transport/CreatorStacks.*", "serialization/transport/CurlInterface.*",
        "serialization/transport/CACertStore.*", "serialization/transport/VectorIdManager.*",
        "serialization/transport/SSH_NetworkTypes.h",
    ]),
    # Remote classes register through the reflection templates, which are written over the
    # presentation's types; the RPC server is itself a source-sink connector, and channels meet the
    # server on that base: one layer. The connector stays in transport/ beside the channels it joins.
    ("serialization presentation", [
        "serialization/presentation/*", "serialization/Reflection.*", "serialization/transport/SourceSinkConnector.*",
    ]),
    # The ssh child process: the transport's tunnel starts it; it needs only the foundation.
    ("serialization unix", ["serialization/unix/*"]),
    # The layers of one connection and the factories that stack them; the hub that holds a
    # connection's channels stays in transport/, above the channels' folder.
    ("serialization channels", ["serialization/transport/Channels/*", "serialization/transport/UrpHub.*"]),
    # The connection-settings manager runs detectors through the detection interface. Its header
    # stays in transport/ beside its implementation, which pushes the production detectors (roof).
    ("serialization detection", ["serialization/transport/detection/*", "serialization/transport/DetectionInterface.h"]),
    # The SSH tunnel and the tunnel client's process, which take a proxy record.
    ("serialization tunnels", ["serialization/transport/private/*"]),
    # The gateway connection, HTTP requests and downloads; the HTTP layer's start-up pushes the
    # production detectors.
    ("serialization transport roof", [
        "serialization/transport/SSH_Net_Interface.h", "serialization/transport/SSH_Network*",
        "serialization/transport/HTTP_Tunnel.*", "serialization/transport/HTTPRequest.*",
        "serialization/transport/DownloadManager.*", "serialization/transport/DownloadFile.*",
        "serialization/transport/DetectionInterface.cpp",
    ]),
    # The library's start and release reach every part of it.
    ("serialization roof", ["serialization/Serialization.*"]),
    # The component platform's value types and the small self-contained services.
    ("service_layer platform", [
        "service_layer/vorna/*", "service_layer/profiling/*", "service_layer/system_info/*",
        "service_layer/service/*", "service_layer/security/*",
    ]),
    # The screen tile codec and the shared desktop need only the foundation and remote objects; the
    # desktop paints the codec's tiles.
    ("service_layer bitmap_compression", ["service_layer/bitmap_compression/*"]),
    # What the recorder records: the stream sources every recordable remote object mixes in.
    ("service_layer recording sources", ["service_layer/recording/sources/*"]),
    # The movie file: AMF entries in SWF tags, written on the recorder's disk thread, whose tag is here.
    ("service_layer recording flash", ["service_layer/recording/flash/*"]),
    # Shared properties are recordable streams with a file of their own.
    ("service_layer messaging", ["service_layer/depreciated/messaging/*"]),
    # The recorder writes the movie and keeps its control data in a shared-property object.
    ("service_layer recording", ["service_layer/recording/*"]),
    # Input actions are plain values; the shared desktop paints the remote pointer from them.
    ("service_layer remote_control", ["service_layer/remote_control/*"]),
    # The cursor image the desktop painting blends in; it knows the pointer's shapes.
    ("service_layer cursor", ["service_layer/unix/*"]),
    # The shared desktop: replicated windows, their contents, the relaying, painting and recording stacks.
    ("service_layer applicationsharing", ["service_layer/applicationsharing/*"]),
    # The one place through which the program asks the operating system about sessions, users and hosts.
    ("service_layer os_abstraction", ["service_layer/os_abstraction/*"]),
    # The JSON-RPC middleware follows the server connection only through its network link.
    ("service_layer rpc", ["service_layer/rpc/*"]),
    # The server's client services call through the RPC service; the network-connection service
    # stands behind the RPC endpoints' network link.
    ("service_layer network", ["service_layer/network/*"]),
    # File streams: the remote object, its client and server, the block cache and the file worker.
    ("service_layer block_device", ["service_layer/block_device/*"]),
    # The clipboard objects serve and read their formats through the file streams.
    ("service_layer clipboard", ["service_layer/clipboard/*"]),
    # The echo and keep-alive services call through the RPC service.
    ("service_layer echo", ["service_layer/echo/*"]),
    # Port redirection asks the RPC service for the server address and the network service for forwardings.
    ("service_layer redirection", ["service_layer/redirection/*"]),
    # The remote screens: viewers over local forwardings, the object protocol over the tunnel.
    ("service_layer remoteAccess", ["service_layer/remoteAccess/*"]),
    # Processes (single instance, autostart, starting programs) and the file server: they use the
    # OS abstraction and the network services.
    ("service_layer process", ["service_layer/process/*", "service_layer/ftp/*"]),
    # The update engine: descriptions, downloads and installation into the component repository.
    ("service_layer update", ["service_layer/update/*"]),
    # The layer's start and release reach every part of it.
    ("service_layer roof", ["service_layer/ServiceLayer.*"]),
    # The local input control lives exactly as long as the layer: it follows the layer's lifetime
    # signal, so it sits above the layer's start and release, which never reach it.
    ("service_layer local input", ["service_layer/remote_control/local/*"]),
    # The tools:: helpers, the window vocabulary and the library's resources need only Qt and the
    # foundation.
    ("shared_app_elements tools", ["shared_app_elements/*"]),
    # The remote screen's pieces know the pointer shapes of the remote control.
    ("shared_app_elements desktopsharing_views", ["shared_app_elements/desktopsharing_views/*"]),
    # Domain objects, their identities and the values they pass around; the log ids among them,
    # since every posting shows its text through them. A log event, a posting, the chat's interface
    # and a request's abstract are values that every folder passes on; they stay in session/ and
    # readmodel/ beside the objects that keep them.
    ("application domainmodel", [
        "application/domainmodel/*", "application/domainmodel/session/LogEvent.*",
        "application/domainmodel/session/Posting.*", "application/domainmodel/session/Chat.h",
        "application/domainmodel/readmodel/InquiryAbstractValue.*",
    ]),
    # The settings on this platform behind the settings object's interface: the files, the gateway
    # servers and the root service's calls.
    ("application settings", ["application/domainmodel/impl/*"]),
    # The connection state and its reconnect delay drive the network services.
    ("application online", ["application/domainmodel/online/*"]),
    # Users and computers, this computer's resources and their remote functions; this process's
    # login-session resource is one of them. A user takes part in sessions and transfers files, and
    # requests and sessions carry the kept descriptions of users: the session's interface, the task
    # list and those descriptions sit here. They stay in session/ and inquiry/ beside the objects
    # that hold them.
    ("application user and computer", [
        "application/domainmodel/user/*", "application/domainmodel/computer/*",
        "application/domainmodel/LocalWindowsSessionResource.*", "application/domainmodel/session/Session.h",
        "application/domainmodel/session/Task.h", "application/domainmodel/session/TaskList.*",
        "application/domainmodel/inquiry/DescriptionProperties.*",
        "application/domainmodel/inquiry/LastingUserDescription.*",
        "application/domainmodel/inquiry/OwnerOfInquiryDescription.*",
    ]),
    # Login and logoff, and the company account with its names; they read the server objects.
    # Requests and sessions read the company's supporters and policies.
    ("application authentication", ["application/domainmodel/authentication/*"]),
    # Support requests, their lists and read models, and the services that refresh and archive them;
    # they hold users, computers and their session through its interface.
    ("application inquiry", ["application/domainmodel/inquiry/*"]),
    # A user's remote functions join and leave requests, and this computer follows the request it
    # takes part in and applies the policies of its session. These implementations reach the
    # requests; their classes' headers stay below them, in user/ and computer/, so that requests can
    # hold users and computers.
    ("application membership", [
        "application/domainmodel/user/UserImpl.cpp", "application/domainmodel/user/Supporter.cpp",
        "application/domainmodel/computer/LocalComputerImpl.cpp",
        "application/domainmodel/computer/LocalComputerPolicies.cpp",
        "application/domainmodel/computer/WindowsSessionResource.cpp",
    ]),
    # The session documentation: its folder and file names, the session log writer, the log events
    # into chats and the recorder. It needs only the session's interface; the session makes it.
    ("application log", ["application/domainmodel/log/*"]),
    # The session itself: its state, participants, chats, access control and time meter.
    ("application session", ["application/domainmodel/session/*"]),
    # A request's abstract and report are made from its read model, its session and the company's
    # names and colours.
    ("application readmodel", ["application/domainmodel/readmodel/*"]),
    # The repositories and the facade keep domain objects.
    ("application service", ["application/service/*"]),
    # The model builder makes the service registry and the facade with its repositories.
    ("application factories", ["application/domainmodel/factories/*"]),
    # The application events, their bus and the state framework: states reach the repositories.
    ("application events", ["application/events/*"]),
    # The library's start and release register its compiled-in resources; they need only Qt.
    ("application resources", ["application/ApplicationLibrary.*"]),
    # The start chain: the start-up model and controller start the libraries and run the start
    # templates, which reach the whole model.
    ("application startup", ["application/startup/*"]),
    # The views show what the model and the states hold.
    ("application presentation", ["application/presentation/*"]),
    # The client's views and trays show the domain model, open the library's dialogs and post what
    # the person did as application events; they never include a state.
    ("client presentation", ["client/presentation/*"]),
    # The application states of both roles: each opens its view, tray and dialogs and posts the
    # application events.
    ("client applet", ["client/applet/*"]),
    # main, the client start template and the root service's start run the roles' state machines
    # and reach everything below them.
    ("client templates", ["client/*"]),
]

# (including file, included file, why): includes against the order that are accepted.
EXCEPTIONS = [
]

# In include-path order: each sees its own src and those before. The client program is named
# "client", its sources below applications/client/src.
TREES = [
    ("peer_owner", "libs/peer_owner/src"), ("manager", "libs/manager/src"), ("serialization", "libs/serialization/src"),
    ("service_layer", "libs/service_layer/src"), ("shared_app_elements", "libs/shared_app_elements/src"),
    ("application", "libs/application/src"), ("client", "applications/client/src"),
]
ROOTS = dict(TREES)
LIBRARIES = [name for name, _ in TREES]
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def layer_of(name):
    best, fixed = None, -1
    for index, (_, patterns) in enumerate(LAYERS):
        for p in patterns:
            start = len(re.split(r"[*?\[]", p, maxsplit=1)[0])
            if start > fixed and fnmatch.fnmatchcase(name, p):
                best, fixed = index, start
    return best


def sources(library):
    top = ROOTS[library]
    for folder, _, files in os.walk(top):
        for f in sorted(files):
            if f.endswith((".h", ".cpp")):
                path = os.path.join(folder, f)
                yield path, library + "/" + os.path.relpath(path, top)


def resolve(path, library, target):
    near = os.path.normpath(os.path.join(os.path.dirname(path), target))
    if os.path.isfile(near):
        return near
    for lib in LIBRARIES[: LIBRARIES.index(library) + 1]:
        candidate = os.path.join(ROOTS[lib], target)
        if os.path.isfile(candidate):
            return candidate
    return None


def name_of(path):
    path = os.path.normpath(path)
    for library, top in TREES:
        if path.startswith(top + os.sep):
            return library + "/" + os.path.relpath(path, top)
    return None


def reasons():
    """The comment lines written above each layer in this script, by layer name."""
    found, comment, inside = {}, [], False
    with open("scripts/check-layers.sh", encoding="utf-8") as script:
        for line in script:
            text = line.strip()
            if text.startswith("LAYERS = ["):
                inside = True
            elif inside and text == "]":
                break
            elif inside and text.startswith("#"):
                comment.append(text.lstrip("# "))
            elif inside and (match := re.match(r'\("([^"]+)"', text)):
                found[match.group(1)] = " ".join(comment)
                comment = []
    return found


def markdown():
    why = reasons()
    rows = ["| layer | patterns (as `<library>/<path in src>`, the client program's as `client/<path in src>`) | why it sits there |", "|---|---|---|"]
    for name, patterns in LAYERS:
        rows.append(f"| {name} | {', '.join(f'`{p}`' for p in patterns)} | {why.get(name, '')} |")
    rows += ["", f"Exceptions: {len(EXCEPTIONS)}.", ""]
    if EXCEPTIONS:
        rows += ["| file | includes | why |", "|---|---|---|"]
        rows += [f"| `{a}` | `{b}` | {reason} |" for a, b, reason in EXCEPTIONS]
    return "\n".join(rows) + "\n"


BEGIN, END = "<!-- scripts/check-layers.sh --markdown -->\n", "<!-- end of scripts/check-layers.sh --markdown -->\n"
if sys.argv[1:] == ["--markdown"]:
    sys.stdout.write(markdown())
    sys.exit(0)

problems = []
with open("README.md", encoding="utf-8") as readme:
    text = readme.read()
start, end = text.find(BEGIN), text.find(END)
if start < 0 or end < start or text[start + len(BEGIN):end] != markdown():
    problems.append("README.md: the layer table differs from scripts/check-layers.sh --markdown; paste that "
                    "output between its two marker lines")
used = set()
known = {(a, b) for a, b, _ in EXCEPTIONS}
for library in LIBRARIES:
    for path, name in sources(library):
        own = layer_of(name)
        if own is None:
            problems.append(f"{path}: on no layer; place it in scripts/check-layers.sh")
            continue
        with open(path, encoding="utf-8", errors="replace") as text:
            for number, line in enumerate(text, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                found = resolve(path, library, match.group(1))
                if found is None:
                    continue
                target = name_of(found)
                theirs = layer_of(target)
                if theirs is None or theirs <= own:
                    continue
                if (name, target) in known:
                    used.add((name, target))
                    continue
                problems.append(f"{path}:{number}: {LAYERS[own][0]} includes {match.group(1)} "
                                f"({LAYERS[theirs][0]}), a layer above it")
for a, b, _ in EXCEPTIONS:
    if (a, b) not in used:
        problems.append(f"scripts/check-layers.sh: the exception {a} -> {b} no longer occurs; remove it")
for p in problems:
    print(p, file=sys.stderr)
if problems:
    sys.exit(1)
print("layers: every include goes down or stays on its layer")
EOF
