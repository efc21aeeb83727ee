// Callers of a local IPC socket as another user brings them, in python beside the program under
// test: many connections in one process, each sending what a hostile or a stalling peer sends.
// The peer writes its state to a status file of the test's (replaced whole, so a reader never sees
// half a line): "open <n> closed <m> answers <k>", once all its connections were made and again at
// every change; a test waits on that file with eventually(). Started through hx::test::Peer,
// ended by SIGTERM.
#pragma once

#include "hx_test/Peers.h"
#include "hx_test/TestSupport.h"

#include <filesystem>
#include <string>
#include <vector>

namespace hx::test {

// What each of the peer's connections does once made.
enum class IpcPeerMode {
    // Sends `text` once (may be empty: it sends nothing, or half a text), then only reads.
    Hold,
    // Sends `text` over and over as fast as the socket takes it, reading what comes back.
    Flood,
};

// The command that runs the peer as `asUser` (a setpriv prefix, or empty for this process's user)
// with `connections` connections to `socket`.
inline std::vector<std::string> localIpcPeer(std::vector<std::string> const& asUser,
    std::filesystem::path const& socket, IpcPeerMode mode, int connections, std::string const& text,
    std::filesystem::path const& status)
{
    std::vector<std::string> argv = asUser;
    std::vector<std::string> const peer = { cPython, "-c",
        "import os, select, socket, sys\n"
        "path, mode, count, text, status = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4].encode(), "
        "sys.argv[5]\n"
        "peers = []\n"
        "for _ in range(count):\n"
        "    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
        "    s.connect(path)\n"
        "    s.setblocking(False)\n"
        "    peers.append(s)\n"
        "open_ = set(peers)\n"
        "pending = {s: text for s in peers}\n"
        "answers = 0\n"
        "last = None\n"
        "def report():\n"
        "    global last\n"
        "    line = 'open %d closed %d answers %d' % (len(open_), count - len(open_), answers)\n"
        "    if line != last:\n"
        "        with open(status + '.new', 'w') as f:\n"
        "            f.write(line)\n"
        "        os.replace(status + '.new', status)\n"
        "        last = line\n"
        "while True:\n"
        "    report()\n"
        "    writers = [s for s in open_ if pending[s]]\n"
        "    readable, writable, _ = select.select(list(open_), writers, [], 0.2)\n"
        "    for s in readable:\n"
        "        try:\n"
        "            got = s.recv(65536)\n"
        "        except OSError:\n"
        "            got = b''\n"
        "        if not got:\n"
        "            open_.discard(s)\n"
        "            s.close()\n"
        "        else:\n"
        "            answers += got.count(b'\"id\"')\n"
        "    for s in writable:\n"
        "        if s not in open_:\n"
        "            continue\n"
        "        try:\n"
        "            sent = s.send(pending[s])\n"
        "        except OSError:\n"
        "            open_.discard(s)\n"
        "            continue\n"
        "        pending[s] = pending[s][sent:]\n"
        "        if not pending[s] and mode == 'flood':\n"
        "            pending[s] = text\n",
        socket.string(), mode == IpcPeerMode::Hold ? "hold" : "flood", std::to_string(connections), text,
        status.string() };
    argv.insert(argv.end(), peer.begin(), peer.end());
    return argv;
}

// What the peer's status file says; empty before its first report.
inline std::string localIpcPeerStatus(std::filesystem::path const& status)
{
    std::error_code error;
    if (!std::filesystem::exists(status, error))
        return {};
    return readFile(status);
}

} // namespace hx::test
