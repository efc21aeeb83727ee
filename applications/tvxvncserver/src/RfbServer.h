// The server: one thread, non-blocking sockets and one poll over the listener, the display, standard
// input and every client. No client waits for another: each gets an update when it asked for one
// and has taken the last one, the picture is captured only when some client waits for it, and a
// client's own stall holds up no one else. Handshakes get a bounded number of places, the one that
// got least far giving way to a newcomer, and each of their steps a few seconds, but for the answer
// to the password's challenge: a person types the password meanwhile. The connections are limited
// and the rest refused at once; addresses that guess passwords are refused for a while.
#pragma once

#include "Blacklist.h"
#include "ClientSession.h"
#include "CommandReader.h"
#include "CursorWatch.h"
#include "DirtyTiles.h"
#include "Encoders.h"
#include "InputPlayer.h"
#include "JpegCache.h"
#include "Options.h"
#include "ScreenCapture.h"

#include <X11/Xlib.h>

#include <csignal>
#include <map>
#include <memory>
#include <signal.h>
#include <string>
#include <vector>

namespace vncserver {

class RfbServer {
public:
    // Each step of a handshake has cHandshakeMs from the end of the step before (the first from
    // the connection), but the answer to the challenge has cPasswordMs from the challenge: the
    // viewer asks a person for the password only once the challenge has come.
    static constexpr int64_t cHandshakeMs = 5000;
    static constexpr int64_t cPasswordMs = 60000;
    static constexpr int64_t cStalledOutputMs = 20000;
    static constexpr size_t cMaxBacklog = 32u << 20;
    static constexpr size_t cMaxClients = 256;
    static constexpr size_t cMaxHandshakes = 64;
    // What an update carries. A non-incremental request is answered with all of the area it asks
    // for in one update, whatever its size. An incremental one carries every change of its area as
    // well, unless the client is slow: when its last update took longer than cSlowUpdateMs to
    // leave this machine's queues (it takes the bytes slower than they come), its next incremental
    // one carries only the tile rows it took in cSlowUpdateMs at that pace, at least one, and the
    // rows not sent come first in the one after. So a slow client's pointer, cursor and picture are
    // never much more than that behind the screen. A client that took a full share in time gets
    // twice as much the next time, until it gets every change again.
    static constexpr int64_t cSlowUpdateMs = 100;
    // Rectangles past the 16-bit count of one update are left for the next.
    static constexpr int cMaxRectsPerUpdate = 0xffff;

    RfbServer(Display* display, Options const& options, std::string const& password);
    ~RfbServer();
    RfbServer(RfbServer const&) = delete;
    RfbServer& operator=(RfbServer const&) = delete;

    // Each step says on standard error why it failed.
    bool start();
    // Serves until "stop", the end of standard input or `stopped` becomes non-zero.
    void run(std::sig_atomic_t const volatile& stopped);

private:
    struct Client {
        int fd = -1;
        std::string address;
        // The handshake's step and when it began.
        ClientSession::State step = ClientSession::State::Version;
        int64_t stepSince = 0;
        int64_t lastProgress = 0;
        std::unique_ptr<ClientSession> session;
        size_t sent = 0;
        DirtyTiles dirty;
        bool requested = false;
        // The area of the requests since its last update.
        Box requestArea;
        // What the client asked for whole since its last update, marked dirty once per update: a
        // client asking again and again costs no more than one asking once.
        Box refresh;
        std::map<int32_t, std::unique_ptr<Encoder>> encoders;
        std::unique_ptr<PixelTranslator> translator;
        uint64_t cursorSerialSent = 0;
        int cursorXSent = -1;
        int cursorYSent = -1;
        bool sizeChanged = false;
        bool gone = false;
        // Pixels its next incremental update may carry, and its last update's pixels and the time
        // they were queued (-1 once they have left), from which the budget is learnt.
        long updateBudget = cUnlimited;
        long updatePixels = 0;
        int64_t updateQueuedAt = -1;

        bool ready() const { return session->state() == ClientSession::State::Normal; }
        size_t backlog() const { return session->output().size() - sent; }
    };

    static constexpr long cUnlimited = 1L << 40;

    // The loop, with the signal mask its waits take.
    void serve(std::sig_atomic_t const volatile& stopped, sigset_t const& waiting);
    bool listen();
    void accept(int64_t now);
    void admit(int fd, std::string const& address, int64_t now);
    static int handshakeRank(Client const& client);
    static int64_t handshakeDeadline(Client const& client);
    bool readFrom(Client& client, int64_t now);
    void writeTo(Client& client, int64_t now);
    void openInput(bool open);
    bool readCommands();
    void takeXEvents();
    void changeClip(Box const& requested);
    void followScreen();
    void markCursor();
    void capture();
    void sendUpdate(Client& client, int64_t now);
    void learnPace(Client& client, bool asked);
    size_t maxBacklog(Client const& client) const;
    bool encodeRect(Client& client, Encoder& encoder, Box const& box, std::string& out);
    void appendCursorShape(Client& client, std::string& out);
    void expire(int64_t now);

    Display* mDisplay;
    Options mOptions;
    std::string mPassword;
    ScreenCapture mCapture;
    // The clip of the command line or the last command, before it was fitted to the screen.
    Box mRequestedClip;
    CursorWatch mCursor;
    InputPlayer mInput;
    Blacklist mBlacklist;
    int mListener = -1;
    int64_t mListenPausedUntil = 0;
    std::vector<std::unique_ptr<Client>> mClients;
    CommandReader mCommands;
    bool mInputOpen = true;
    // Viewers' keys and pointer are played only between "input:on" and "input:off".
    bool mViewerInput = false;
    bool mStopping = false;
    // The cursor's box on the screen last marked for clients that see it in the picture.
    Box mCursorMarked;
    uint64_t mCursorSerialMarked = 0;
    int64_t mNextCursorPoll = 0;
    std::vector<uint32_t> mScratch;
    JpegCache mJpegCache;
};

} // namespace vncserver
