// tvxvncserver -listen ADDRESS -rfbport PORT [-clip WIDTH HEIGHT LEFT TOP] -interactive
//
// Serves the X display named by DISPLAY over RFB on one IPv4 address and port, to clients that
// know the password. The password is the first line of standard input (at most 8 characters
// count, as VNC authentication has it), read before anything else, so that it appears on no
// command line. Afterwards standard input takes commands, one per line: "stop" ends the server,
// "clip:WxH+L+T" serves that part of the screen from then on, "input:on" and "input:off" play or
// ignore the viewers' keys and pointer (ignored until the first "input:on", and always without
// -interactive): seeing the screen is no right to control it. The end of standard input ends the
// server too: the program that started it is gone.
// Exit codes: 0 after "stop", the end of input or SIGTERM; 1 no display or no listener; 2 wrong use.
#include "RfbServer.h"

#include <X11/Xlib.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

constexpr int cUsage = 2;
constexpr int cFailed = 1;
constexpr size_t cMaxLine = 256;

volatile std::sig_atomic_t gStopped = 0;

// The first line of standard input without its line feed, read byte by byte so that nothing of
// the commands after it is taken; nothing at its end or past cMaxLine bytes.
bool readPassword(std::string& line)
{
    line.clear();
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1) {
        if (c == '\n')
            return true;
        if (line.size() == cMaxLine)
            return false;
        line += c;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    vncserver::Options options;
    if (!vncserver::parseOptions(argc, argv, options)) {
        std::fputs("usage: tvxvncserver -listen IPV4-ADDRESS -rfbport PORT [-clip W H LEFT TOP] [-interactive], "
                   "the password on the first line of standard input\n",
            stderr);
        return cUsage;
    }
    std::fputs("reading the password from standard input\n", stderr);
    std::string password;
    if (!readPassword(password) || password.empty()) {
        std::fputs("no password on standard input\n", stderr);
        return cUsage;
    }
    std::signal(SIGTERM, [](int) { gStopped = 1; });
    std::signal(SIGPIPE, SIG_IGN);
    char const* const name = XDisplayName(nullptr);
    std::fprintf(stderr, "opening display %s\n", name);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "cannot open display %s\n", name);
        return cFailed;
    }
    int status = 0;
    {
        vncserver::RfbServer server(display, options, password);
        if (server.start())
            server.run(gStopped);
        else
            status = cFailed;
    }
    XCloseDisplay(display);
    return status;
}
