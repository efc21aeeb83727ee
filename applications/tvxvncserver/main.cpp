// tvxvncserver -listen ADDRESS -rfbport PORT [-clip WIDTH HEIGHT LEFT TOP] -interactive
//
// Serves the X display named by DISPLAY over RFB on one IPv4 address and port, to clients that
// know the password. The password is the first line of standard input (at most 8 characters
// count, as VNC authentication has it), read before anything else, so that it appears on no
// command line. Afterwards standard input takes commands, one per line: "stop" ends the server,
// "clip:WxH+L+T" serves that part of the screen from then on. The end of standard input ends the
// server too: the program that started it is gone.
//
// Changes are found with XDamage and copied from the screen through shared memory; key and
// pointer events of clients are played on the display with XTest (-interactive). One thread.
// Exit codes: 0 after "stop", the end of input or SIGTERM; 1 no display or no listener; 2 wrong use.
#include <rfb/rfb.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>

#include <algorithm>
#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int cUsage = 2;
constexpr int cFailed = 1;
constexpr size_t cMaxLine = 256;

volatile std::sig_atomic_t gStopped = 0;

struct Clip {
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};

struct Options {
    std::string address;
    int port = 0;
    Clip clip;
    bool interactive = false;
};

bool parseNumber(char const* text, int& value)
{
    char* end = nullptr;
    long const number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < -100000 || number > 100000)
        return false;
    value = int(number);
    return true;
}

bool parseOptions(int argc, char** argv, Options& options)
{
    for (int at = 1; at < argc; ++at) {
        std::string const word = argv[at];
        if (word == "-listen" && at + 1 < argc) {
            options.address = argv[++at];
        } else if (word == "-rfbport" && at + 1 < argc) {
            if (!parseNumber(argv[++at], options.port) || options.port < 1 || options.port > 65535)
                return false;
        } else if (word == "-clip" && at + 4 < argc) {
            Clip& clip = options.clip;
            if (!parseNumber(argv[at + 1], clip.width) || !parseNumber(argv[at + 2], clip.height)
                || !parseNumber(argv[at + 3], clip.left) || !parseNumber(argv[at + 4], clip.top))
                return false;
            at += 4;
        } else if (word == "-interactive") {
            options.interactive = true;
        } else {
            return false;
        }
    }
    in_addr ignored {};
    return !options.address.empty() && inet_pton(AF_INET, options.address.c_str(), &ignored) == 1 && options.port != 0;
}

// One line of standard input without its line feed; nothing at its end or past cMaxLine bytes.
bool readLine(std::string& line)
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

// "clip:WxH+L+T".
bool parseClip(std::string const& command, Clip& clip)
{
    unsigned width = 0;
    unsigned height = 0;
    int left = 0;
    int top = 0;
    char end = 0;
    if (std::sscanf(command.c_str(), "clip:%ux%u+%d+%d%c", &width, &height, &left, &top, &end) != 4)
        return false;
    clip = { int(width), int(height), left, top };
    return true;
}

int shiftOf(unsigned long mask)
{
    int shift = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

class Server {
public:
    Server(Display* display, Options const& options, std::string const& password)
        : mDisplay(display)
        , mRoot(DefaultRootWindow(display))
        , mScreenWidth(DisplayWidth(display, DefaultScreen(display)))
        , mScreenHeight(DisplayHeight(display, DefaultScreen(display)))
        , mPassword(password)
        , mInteractive(options.interactive)
    {
        mPasswords[0] = mPassword.data();
        mPasswords[1] = nullptr;
        mClip = fitted(options.clip);
    }
    ~Server()
    {
        if (mScreen) {
            rfbShutdownServer(mScreen, TRUE);
            rfbScreenCleanup(mScreen);
        }
        if (mImage) {
            XShmDetach(mDisplay, &mShm);
            XDestroyImage(mImage);
            shmdt(mShm.shmaddr);
        }
    }

    // Each step says on standard error that it begins, and why it failed: a server that never
    // listens shows where it stopped.
    bool start(Options const& options) { return shareScreenImage() && listen(options); }

    // Serves until "stop", the end of standard input or SIGTERM.
    void run()
    {
        pollfd input { STDIN_FILENO, POLLIN, 0 };
        while (!gStopped) {
            rfbProcessEvents(mScreen, 10000);
            takeDamage();
            input.revents = 0;
            if (::poll(&input, 1, 0) == 1 && !command())
                return;
        }
    }

private:
    bool shareScreenImage()
    {
        rfbLog("capturing the screen through shared memory\n");
        int damageError = 0;
        if (!XShmQueryExtension(mDisplay) || !XDamageQueryExtension(mDisplay, &mDamageEvent, &damageError)) {
            rfbErr("the display lacks the MIT-SHM or DAMAGE extension\n");
            return false;
        }
        mImage = XShmCreateImage(mDisplay, visual(), DefaultDepth(mDisplay, DefaultScreen(mDisplay)), ZPixmap, nullptr,
            &mShm, unsigned(mScreenWidth), unsigned(mScreenHeight));
        if (!mImage || mImage->bits_per_pixel != 32) {
            rfbErr("the display's pixels are not 32 bits wide\n");
            return false;
        }
        mShm.shmid = shmget(IPC_PRIVATE, size_t(mImage->bytes_per_line) * size_t(mImage->height), IPC_CREAT | 0600);
        if (mShm.shmid < 0) {
            rfbLogPerror("shmget");
            return false;
        }
        mShm.shmaddr = mImage->data = static_cast<char*>(shmat(mShm.shmid, nullptr, 0));
        // Marked for removal at once: it goes when both sides have detached, even after a crash.
        shmctl(mShm.shmid, IPC_RMID, nullptr);
        mShm.readOnly = False;
        if (mShm.shmaddr == reinterpret_cast<char*>(-1)) {
            rfbLogPerror("shmat");
            return false;
        }
        if (!XShmAttach(mDisplay, &mShm)) {
            rfbErr("the display did not take the shared memory\n");
            return false;
        }
        XDamageCreate(mDisplay, mRoot, XDamageReportNonEmpty);
        return true;
    }

    bool listen(Options const& options)
    {
        int noArguments = 0;
        mScreen = rfbGetScreen(&noArguments, nullptr, mClip.width, mClip.height, 8, 3, 4);
        if (!mScreen)
            return false;
        Visual const* const pixels = visual();
        mScreen->serverFormat.redShift = uint8_t(shiftOf(pixels->red_mask));
        mScreen->serverFormat.greenShift = uint8_t(shiftOf(pixels->green_mask));
        mScreen->serverFormat.blueShift = uint8_t(shiftOf(pixels->blue_mask));
        mFrame.assign(size_t(mClip.width) * size_t(mClip.height), 0);
        mScreen->frameBuffer = reinterpret_cast<char*>(mFrame.data());
        mScreen->desktopName = "tvxvncserver";
        mScreen->alwaysShared = TRUE;
        mScreen->port = options.port;
        // Only the given IPv4 address: no IPv6 listener, no automatic port, no HTTP server.
        mScreen->ipv6port = 0;
        mScreen->autoPort = FALSE;
        mScreen->listenInterface = inet_addr(options.address.c_str());
        mScreen->authPasswdData = mPasswords;
        mScreen->passwordCheck = rfbCheckPasswordByList;
        mScreen->screenData = this;
        mScreen->ptrAddEvent = &Server::onPointer;
        mScreen->kbdAddEvent = &Server::onKey;
        rfbLog("binding %s port %d\n", options.address.c_str(), options.port);
        rfbInitServer(mScreen);
        if (mScreen->listenSock == RFB_INVALID_SOCKET) {
            rfbErr("could not listen on %s port %d\n", options.address.c_str(), options.port);
            return false;
        }
        copyScreen();
        return true;
    }

    Visual* visual() const { return DefaultVisual(mDisplay, DefaultScreen(mDisplay)); }

    Clip fitted(Clip clip) const
    {
        if (clip.width <= 0 || clip.height <= 0)
            return { mScreenWidth, mScreenHeight, 0, 0 };
        clip.left = std::max(0, std::min(clip.left, mScreenWidth - 1));
        clip.top = std::max(0, std::min(clip.top, mScreenHeight - 1));
        clip.width = std::min(clip.width, mScreenWidth - clip.left);
        clip.height = std::min(clip.height, mScreenHeight - clip.top);
        return clip;
    }

    // False to end the server.
    bool command()
    {
        std::string line;
        if (!readLine(line))
            return false;
        if (line == "stop")
            return false;
        Clip clip;
        if (parseClip(line, clip)) {
            mClip = fitted(clip);
            std::vector<uint32_t> frame(size_t(mClip.width) * size_t(mClip.height), 0);
            rfbNewFramebuffer(mScreen, reinterpret_cast<char*>(frame.data()), mClip.width, mClip.height, 8, 3, 4);
            mFrame.swap(frame);
            copyScreen();
        }
        return true;
    }

    void takeDamage()
    {
        bool damaged = false;
        while (XPending(mDisplay)) {
            XEvent event;
            XNextEvent(mDisplay, &event);
            if (event.type == mDamageEvent + XDamageNotify) {
                XDamageSubtract(mDisplay, reinterpret_cast<XDamageNotifyEvent*>(&event)->damage, None, None);
                damaged = true;
            }
        }
        if (damaged)
            copyScreen();
    }

    // Takes the screen and marks the rows that differ from what clients were sent.
    void copyScreen()
    {
        if (!XShmGetImage(mDisplay, mRoot, mImage, 0, 0, AllPlanes))
            return;
        int firstRow = -1;
        int lastRow = -1;
        for (int y = 0; y < mClip.height; ++y) {
            auto const* source = reinterpret_cast<uint32_t const*>(
                                     mImage->data + size_t(y + mClip.top) * size_t(mImage->bytes_per_line))
                + mClip.left;
            uint32_t* target = mFrame.data() + size_t(y) * size_t(mClip.width);
            if (std::memcmp(target, source, size_t(mClip.width) * 4) != 0) {
                std::memcpy(target, source, size_t(mClip.width) * 4);
                firstRow = firstRow < 0 ? y : firstRow;
                lastRow = y;
            }
        }
        if (firstRow >= 0)
            rfbMarkRectAsModified(mScreen, 0, firstRow, mClip.width, lastRow + 1);
    }

    static void onPointer(int buttonMask, int x, int y, rfbClientPtr client)
    {
        auto* self = static_cast<Server*>(client->screen->screenData);
        if (!self->mInteractive)
            return;
        XTestFakeMotionEvent(self->mDisplay, -1, x + self->mClip.left, y + self->mClip.top, CurrentTime);
        for (int button = 0; button < 8; ++button) {
            int const bit = 1 << button;
            if ((buttonMask & bit) != (self->mButtons & bit))
                XTestFakeButtonEvent(self->mDisplay, unsigned(button + 1), (buttonMask & bit) != 0, CurrentTime);
        }
        self->mButtons = buttonMask;
        XFlush(self->mDisplay);
        rfbDefaultPtrAddEvent(buttonMask, x, y, client);
    }

    static void onKey(rfbBool down, rfbKeySym keysym, rfbClientPtr client)
    {
        auto* self = static_cast<Server*>(client->screen->screenData);
        if (!self->mInteractive)
            return;
        KeyCode const code = XKeysymToKeycode(self->mDisplay, KeySym(keysym));
        if (code == 0)
            return;
        XTestFakeKeyEvent(self->mDisplay, code, down ? True : False, CurrentTime);
        XFlush(self->mDisplay);
    }

    Display* mDisplay;
    Window mRoot;
    int mScreenWidth;
    int mScreenHeight;
    std::string mPassword;
    char* mPasswords[2] {};
    bool mInteractive;
    Clip mClip;
    int mDamageEvent = 0;
    int mButtons = 0;
    XShmSegmentInfo mShm {};
    XImage* mImage = nullptr;
    std::vector<uint32_t> mFrame;
    rfbScreenInfoPtr mScreen = nullptr;
};

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parseOptions(argc, argv, options)) {
        std::fputs("usage: tvxvncserver -listen IPV4-ADDRESS -rfbport PORT [-clip W H LEFT TOP] [-interactive], "
                   "the password on the first line of standard input\n",
            stderr);
        return cUsage;
    }
    rfbLog("reading the password from standard input\n");
    std::string password;
    if (!readLine(password) || password.empty()) {
        rfbErr("no password on standard input\n");
        return cUsage;
    }
    std::signal(SIGTERM, [](int) { gStopped = 1; });
    std::signal(SIGPIPE, SIG_IGN);
    char const* const name = XDisplayName(nullptr);
    rfbLog("opening display %s\n", name);
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        rfbErr("cannot open display %s\n", name);
        return cFailed;
    }
    int status = 0;
    {
        Server server(display, options, password);
        if (server.start(options))
            server.run();
        else
            status = cFailed;
    }
    XCloseDisplay(display);
    return status;
}
