#include "RfbServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vncserver {

namespace {

constexpr int64_t cCursorPollMs = 15;
constexpr int64_t cListenPauseMs = 100;
// Half the handshake places: one turn's newcomers alone push out no handshake that only waits for
// its client's first answer.
constexpr int cAcceptsPerTurn = int(RfbServer::cMaxHandshakes / 2);
constexpr size_t cReadChunk = 65536;

int64_t steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ClientSession::Challenge randomChallenge()
{
    ClientSession::Challenge challenge {};
    size_t filled = 0;
    while (filled < challenge.size()) {
        ssize_t const got = getrandom(challenge.data() + filled, challenge.size() - filled, 0);
        if (got > 0)
            filled += size_t(got);
        else if (errno != EINTR)
            std::abort();
    }
    return challenge;
}

} // namespace

RfbServer::RfbServer(Display* display, Options const& options, std::string const& password)
    : mDisplay(display)
    , mOptions(options)
    , mPassword(password)
    , mCapture(display)
    , mCursor(display)
    , mInput(display)
{
}

RfbServer::~RfbServer()
{
    for (auto const& client : mClients)
        close(client->fd);
    if (mListener >= 0)
        close(mListener);
}

bool RfbServer::start()
{
    std::fputs("capturing the screen through shared memory\n", stderr);
    if (!mCapture.start())
        return false;
    Box const screen = mCapture.screen();
    mRequestedClip = mOptions.clip;
    if (!mCapture.setClip(fittedClip(mRequestedClip, screen.width(), screen.height())))
        return false;
    if (mOptions.interactive && !mInput.start())
        return false;
    mCursor.start();
    mCursorMarked = mCursor.box();
    mCursorSerialMarked = mCursor.serial();
    std::fprintf(stderr, "binding %s port %d\n", mOptions.address.c_str(), mOptions.port);
    return listen();
}

bool RfbServer::listen()
{
    mListener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    int const on = 1;
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(uint16_t(mOptions.port));
    inet_pton(AF_INET, mOptions.address.c_str(), &address.sin_addr);
    if (mListener < 0 || setsockopt(mListener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0
        || bind(mListener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
        || ::listen(mListener, int(cMaxClients)) != 0) {
        std::fprintf(stderr, "could not listen on %s port %d: %s\n", mOptions.address.c_str(), mOptions.port,
            std::strerror(errno));
        return false;
    }
    return true;
}

void RfbServer::run(std::sig_atomic_t const volatile& stopped)
{
    // The stop signal gets through only while the loop waits: one that comes after the check of
    // `stopped` ends the wait it comes before, which has no bound.
    sigset_t stopSignal;
    sigset_t before;
    sigemptyset(&stopSignal);
    sigaddset(&stopSignal, SIGTERM);
    sigprocmask(SIG_BLOCK, &stopSignal, &before);
    sigset_t waiting = before;
    sigdelset(&waiting, SIGTERM);
    serve(stopped, waiting);
    sigprocmask(SIG_SETMASK, &before, nullptr);
}

void RfbServer::serve(std::sig_atomic_t const volatile& stopped, sigset_t const& waiting)
{
    std::vector<pollfd> polled;
    while (!stopped && !mStopping) {
        int64_t now = steadyMs();
        polled.clear();
        bool const listening = now >= mListenPausedUntil;
        polled.push_back({ listening ? mListener : -1, POLLIN, 0 });
        polled.push_back({ ConnectionNumber(mDisplay), POLLIN, 0 });
        polled.push_back({ mInputOpen ? STDIN_FILENO : -1, POLLIN, 0 });
        bool anyReady = false;
        for (auto const& client : mClients) {
            short events = POLLIN;
            if (client->backlog() > 0)
                events |= POLLOUT;
            polled.push_back({ client->fd, events, 0 });
            anyReady = anyReady || client->ready();
        }
        // Asleep until something happens or the nearest deadline: an idle server wakes for nothing.
        int64_t wait = -1;
        auto const until = [&wait, now](int64_t due) {
            int64_t const left = std::max<int64_t>(0, due - now);
            wait = wait < 0 ? left : std::min(wait, left);
        };
        if (!listening)
            until(mListenPausedUntil);
        if (anyReady)
            until(mNextCursorPoll);
        for (auto const& client : mClients) {
            if (!client->ready())
                until(handshakeDeadline(*client) + 1);
            if (client->backlog() > 0)
                until(client->lastProgress + cStalledOutputMs + 1);
        }
        // Xlib may hold events it read already: they are taken before sleeping.
        if (XPending(mDisplay))
            wait = 0;
        timespec const timeout { time_t(wait / 1000), long(wait % 1000) * 1000000L };
        ::ppoll(polled.data(), polled.size(), wait < 0 ? nullptr : &timeout, &waiting);
        now = steadyMs();

        if (polled[2].revents && !readCommands())
            return;
        takeXEvents();
        if (mStopping)
            return;
        for (size_t at = 0; at < mClients.size(); ++at) {
            Client& client = *mClients[at];
            short const revents = polled[at + 3].revents;
            if ((revents & (POLLIN | POLLHUP | POLLERR)) && !client.gone && !readFrom(client, now))
                client.gone = true;
            if (client.backlog() > 0 && !client.gone)
                writeTo(client, now);
        }
        // After the reads: connections whose peers went away meanwhile hold no place.
        if (polled[0].revents & POLLIN)
            accept(now);
        if (anyReady && now >= mNextCursorPoll) {
            mNextCursorPoll = now + cCursorPollMs;
            if (mCursor.poll())
                markCursor();
        }
        capture();
        for (auto const& client : mClients) {
            if (!client->gone && client->ready()) {
                learnPace(*client, false);
                sendUpdate(*client, now);
                if (client->backlog() > 0)
                    writeTo(*client, now);
            }
        }
        expire(now);
    }
}

void RfbServer::accept(int64_t now)
{
    // A burst of connections is taken a bounded number at a time, so the clients are served between.
    for (int taken = 0; taken < cAcceptsPerTurn; ++taken) {
        sockaddr_in peer {};
        socklen_t length = sizeof peer;
        int const fd = accept4(mListener, reinterpret_cast<sockaddr*>(&peer), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                std::fprintf(stderr, "cannot take a connection: %s\n", std::strerror(errno));
                mListenPausedUntil = now + cListenPauseMs;
            }
            return;
        }
        char text[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, &peer.sin_addr, text, sizeof text);
        size_t clients = 0;
        size_t handshakes = 0;
        Client* yielding = nullptr;
        for (auto const& client : mClients) {
            if (client->gone)
                continue;
            ++clients;
            if (client->ready())
                continue;
            ++handshakes;
            if (!yielding || handshakeRank(*client) < handshakeRank(*yielding))
                yielding = client.get();
        }
        if (clients >= cMaxClients) {
            std::fprintf(stderr, "refusing %s: too many connections\n", text);
            // Reset, not closed: a flood of refusals leaves no TIME_WAIT behind that a later
            // connection from the same port would run into.
            linger const reset { 1, 0 };
            setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            close(fd);
            continue;
        }
        // Refusing the newcomer would let a few idle connections lock every viewer out: the
        // handshake that got least far, the oldest of those, makes room instead.
        if (handshakes >= cMaxHandshakes) {
            std::fprintf(stderr, "client %s makes room for a newer connection\n", yielding->address.c_str());
            yielding->gone = true;
        }
        admit(fd, text, now);
    }
}

// Lower gives way first: a session already closed, then the one that got least far; the vector
// holds the clients in the order they came, so among equals the oldest is found first. One that
// waits for its password keeps its rank above the earlier steps, though it may wait a minute: it
// has answered the version and chosen the security type, which idle and half-sent connections, the
// cheapest flood, never do; giving way before them would let such a flood push a person out of
// the viewer's password dialog. Among those at the challenge the oldest still makes room, so the
// longer wait keeps no newcomer out.
int RfbServer::handshakeRank(Client const& client)
{
    ClientSession::State const state = client.session->state();
    return state == ClientSession::State::Closed ? -1 : static_cast<int>(state);
}

int64_t RfbServer::handshakeDeadline(Client const& client)
{
    bool const typing = client.step == ClientSession::State::Authentication;
    return client.stepSince + (typing ? cPasswordMs : cHandshakeMs);
}

void RfbServer::admit(int fd, std::string const& address, int64_t now)
{
    int const on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    auto client = std::make_unique<Client>();
    Client* const self = client.get();
    client->fd = fd;
    client->address = address;
    client->stepSince = now;
    client->lastProgress = now;
    ClientSession::Events events;
    events.authenticated = [this, self](bool accepted) {
        if (accepted) {
            mBlacklist.succeeded(self->address);
            std::fprintf(stderr, "client %s authenticated\n", self->address.c_str());
        } else {
            mBlacklist.failed(self->address, steadyMs());
            std::fprintf(stderr, "client %s gave a wrong password\n", self->address.c_str());
        }
    };
    events.screen = [this, self] {
        self->dirty.resize(mCapture.width(), mCapture.height());
        return Box { 0, 0, mCapture.width(), mCapture.height() };
    };
    events.key = [this, self](bool down, uint32_t keysym) {
        if (mViewerInput)
            mInput.key(self, down, keysym);
    };
    events.pointer = [this, self](int buttons, int x, int y) {
        if (!mViewerInput)
            return;
        Box const clip = mCapture.clip();
        int const screenX = std::min(x, clip.width() - 1) + clip.left;
        int const screenY = std::min(y, clip.height() - 1) + clip.top;
        mInput.pointer(self, buttons, screenX, screenY);
        mCursor.movedTo(screenX, screenY);
        markCursor();
    };
    events.updateRequest = [self](bool incremental, Box const& area) {
        // Requests not answered yet are answered together.
        self->requestArea = self->requested ? self->requestArea.united(area) : area;
        self->requested = true;
        if (!incremental)
            self->refresh = self->refresh.united(area);
    };
    events.formatChanged = [self] {
        self->translator = std::make_unique<PixelTranslator>(self->session->format());
        self->cursorSerialSent = 0;
        self->cursorXSent = -1;
    };
    client->session = std::make_unique<ClientSession>(std::move(events), mPassword, randomChallenge());
    client->translator = std::make_unique<PixelTranslator>(client->session->format());
    int64_t const blocked = mBlacklist.blockedFor(address, now);
    if (blocked > 0)
        std::fprintf(stderr, "refusing %s for %lld s more: too many wrong passwords\n", address.c_str(),
            static_cast<long long>((blocked + 999) / 1000));
    client->session->start(blocked > 0 ? "Too many authentication failures" : "");
    mClients.push_back(std::move(client));
    writeTo(*self, now);
}

// False once the connection is over.
bool RfbServer::readFrom(Client& client, int64_t now)
{
    // A bounded amount per turn: a client that sends without pause does not keep the others waiting.
    char buffer[cReadChunk];
    for (int turn = 0; turn < 4; ++turn) {
        ssize_t const got = recv(client.fd, buffer, sizeof buffer, 0);
        if (got == 0)
            return false;
        if (got < 0)
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        // A session that ended still sends what it has to say (a refusal's reason); what the client
        // sends meanwhile is dropped.
        client.session->receive(buffer, size_t(got));
        if (client.session->state() != client.step) {
            client.step = client.session->state();
            client.stepSince = now;
        }
        if (size_t(got) < sizeof buffer)
            return true;
    }
    return true;
}

void RfbServer::writeTo(Client& client, int64_t now)
{
    std::string& output = client.session->output();
    while (client.sent < output.size()) {
        ssize_t const put = send(client.fd, output.data() + client.sent, output.size() - client.sent, MSG_NOSIGNAL);
        if (put < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
                client.gone = true;
            break;
        }
        client.sent += size_t(put);
        client.lastProgress = now;
    }
    if (client.sent == output.size()) {
        output.clear();
        client.sent = 0;
    }
}

// The client's last update has been taken once neither our queue nor the kernel's holds any of it
// (or once it asks for the next, whatever is still on the way): the time since it was queued is
// the client's pace, what it waits before asking again not included. A client that took longer
// than cSlowUpdateMs gets as much as it took in that time next; one that took a full share in time
// gets twice as much.
void RfbServer::learnPace(Client& client, bool asked)
{
    if (client.updateQueuedAt < 0 || client.backlog() > 0)
        return;
    int unsent = 0;
    if (!asked && ioctl(client.fd, SIOCOUTQ, &unsent) == 0 && unsent > 0)
        return;
    int64_t const took = steadyMs() - client.updateQueuedAt;
    client.updateQueuedAt = -1;
    if (took > cSlowUpdateMs)
        client.updateBudget = std::max(1L, long(client.updatePixels * cSlowUpdateMs / took));
    else if (client.updatePixels * 2 >= client.updateBudget)
        client.updateBudget = std::min(cUnlimited, client.updateBudget * 2);
}

// One update's bytes: a whole picture in raw pixels fits twice, and never less than cMaxBacklog.
size_t RfbServer::maxBacklog(Client const& client) const
{
    size_t const raw
        = size_t(mCapture.width()) * size_t(mCapture.height()) * size_t(client.session->format().bytesPerPixel());
    return std::max(cMaxBacklog, 2 * raw);
}

bool RfbServer::readCommands()
{
    char buffer[1024];
    ssize_t const got = read(STDIN_FILENO, buffer, sizeof buffer);
    if (got <= 0) {
        if (got < 0 && (errno == EAGAIN || errno == EINTR))
            return true;
        // The program that started the server is gone.
        return false;
    }
    for (Command const& command : mCommands.take(buffer, size_t(got))) {
        switch (command.kind) {
        case Command::Kind::Stop:
            return false;
        case Command::Kind::InputOn:
        case Command::Kind::InputOff:
            openInput(command.kind == Command::Kind::InputOn);
            break;
        case Command::Kind::Clip:
            changeClip(command.clip);
            break;
        }
    }
    return true;
}

void RfbServer::openInput(bool open)
{
    bool const opened = open && mOptions.interactive;
    if (opened == mViewerInput)
        return;
    // Whatever a viewer held when its control was taken away is let go, not left pressed.
    if (mViewerInput)
        mInput.releaseAll();
    mViewerInput = opened;
    std::fprintf(stderr, "viewers' input %s\n", opened ? "played" : "ignored");
}

void RfbServer::changeClip(Box const& requested)
{
    mRequestedClip = requested;
    Box const screen = mCapture.screen();
    Box const clip = fittedClip(requested, screen.width(), screen.height());
    mJpegCache.forget();
    if (!mCapture.setClip(clip)) {
        mStopping = true;
        return;
    }
    for (auto const& client : mClients) {
        if (!client->ready())
            continue;
        // A client that cannot follow a new size could only show a wrong picture.
        if (!client->session->encodings().desktopSize) {
            client->gone = true;
            continue;
        }
        client->sizeChanged = true;
        client->dirty.resize(clip.width(), clip.height());
        client->dirty.addAll();
        client->requestArea = { 0, 0, clip.width(), clip.height() };
    }
}

void RfbServer::takeXEvents()
{
    bool screenChanged = false;
    while (XPending(mDisplay)) {
        XEvent event;
        XNextEvent(mDisplay, &event);
        if (mCapture.takeScreenEvent(event)) {
            screenChanged = true;
            continue;
        }
        if (mCapture.takeEvent(event))
            continue;
        if (mCursor.takeEvent(event)) {
            markCursor();
            continue;
        }
        mInput.takeEvent(event);
    }
    if (screenChanged)
        followScreen();
}

// The clip asked for last is fitted to the screen's new size, as a new clip would be.
void RfbServer::followScreen()
{
    Box const before = mCapture.screen();
    if (!mCapture.takeScreenSize()) {
        std::fputs("cannot capture the screen at its new size\n", stderr);
        mStopping = true;
        return;
    }
    Box const screen = mCapture.screen();
    if (screen == before)
        return;
    std::fprintf(stderr, "the screen is %dx%d now\n", screen.width(), screen.height());
    changeClip(mRequestedClip);
}

// Clients that see the cursor in the picture get its old and its new place again.
void RfbServer::markCursor()
{
    Box const clip = mCapture.clip();
    Box const now = mCursor.box();
    if (now == mCursorMarked && mCursor.serial() == mCursorSerialMarked)
        return;
    for (auto const& client : mClients) {
        if (!client->ready() || client->session->encodings().richCursor)
            continue;
        for (Box const& box : { mCursorMarked, now })
            client->dirty.add(
                { box.left - clip.left, box.top - clip.top, box.right - clip.left, box.bottom - clip.top });
    }
    mCursorMarked = now;
    mCursorSerialMarked = mCursor.serial();
}

// Captures only when a client waits for an update and has taken the last one.
void RfbServer::capture()
{
    if (!mCapture.damaged())
        return;
    bool waited = false;
    for (auto const& client : mClients)
        waited = waited || (client->ready() && client->requested && client->backlog() == 0);
    if (!waited)
        return;
    mJpegCache.forget();
    bool const captured = mCapture.capture([this](Box const& box) {
        for (auto const& client : mClients)
            if (client->ready())
                client->dirty.add(box);
    });
    if (!captured)
        mStopping = true;
}

void RfbServer::sendUpdate(Client& client, int64_t now)
{
    if (!client.requested || client.backlog() > 0)
        return;
    learnPace(client, true);
    bool const whole = !client.refresh.empty();
    client.dirty.add(client.refresh);
    client.refresh = {};
    ClientEncodings const& encodings = client.session->encodings();
    Box const clip = mCapture.clip();
    int const pointerX = std::clamp(mCursor.x() - clip.left, 0, clip.width() - 1);
    int const pointerY = std::clamp(mCursor.y() - clip.top, 0, clip.height() - 1);
    bool const resized = client.sizeChanged;
    bool const shape = !resized && encodings.richCursor && client.cursorSerialSent != mCursor.serial();
    bool const position
        = !resized && encodings.pointerPosition && (pointerX != client.cursorXSent || pointerY != client.cursorYSent);
    bool const pixels = !resized && client.dirty.any(client.requestArea);
    if (!resized && !shape && !position && !pixels)
        return;
    std::unique_ptr<Encoder>& encoder = client.encoders[encodings.preferred];
    if (!encoder)
        encoder = makeEncoder(encodings.preferred);
    encoder->setLevel(encodings.compressLevel);
    encoder->setQuality(encodings.qualityLevel);
    // The rectangles are counted before the first is encoded: the header goes out at once, and each
    // rectangle as soon as it is encoded, so that the client decodes one while the next is made.
    std::vector<Box> pieces;
    long sentPixels = 0;
    int count = (resized ? 1 : 0) + (shape ? 1 : 0) + (position ? 1 : 0);
    if (pixels) {
        for (Box const& box : client.dirty.take(client.requestArea, whole ? cUnlimited : client.updateBudget)) {
            std::vector<Box> const parts = encoder->split(box);
            if (count + int(parts.size()) > cMaxRectsPerUpdate) {
                client.dirty.add(box);
                continue;
            }
            pieces.insert(pieces.end(), parts.begin(), parts.end());
            count += int(parts.size());
            sentPixels += long(box.width()) * box.height();
        }
    }
    std::string& out = client.session->output();
    out += char(0);
    out += char(0);
    appendU16(out, unsigned(count));
    if (resized) {
        appendRectHeader(out, { 0, 0, clip.width(), clip.height() }, cEncodingDesktopSize);
        client.sizeChanged = false;
    }
    if (shape)
        appendCursorShape(client, out);
    if (position) {
        appendRectHeader(out, { pointerX, pointerY, pointerX, pointerY }, cEncodingPointerPos);
        client.cursorXSent = pointerX;
        client.cursorYSent = pointerY;
    }
    client.requested = false;
    for (Box const& piece : pieces) {
        if (!encodeRect(client, *encoder, piece, out) || client.backlog() > maxBacklog(client)) {
            client.gone = true;
            return;
        }
        writeTo(client, now);
        if (client.gone)
            return;
    }
    if (sentPixels > 0) {
        client.updatePixels = sentPixels;
        client.updateQueuedAt = steadyMs();
    }
}

bool RfbServer::encodeRect(Client& client, Encoder& encoder, Box const& box, std::string& out)
{
    int const width = mCapture.width();
    PixelRect pixels { mCapture.frame() + size_t(box.top) * size_t(width) + size_t(box.left), width, box.width(),
        box.height() };
    Box const clip = mCapture.clip();
    CursorImage const& cursor = mCursor.image();
    int const cursorX = mCursor.x() - clip.left;
    int const cursorY = mCursor.y() - clip.top;
    Box const cursorBox { cursorX - cursor.xhot, cursorY - cursor.yhot, cursorX - cursor.xhot + cursor.width,
        cursorY - cursor.yhot + cursor.height };
    encoder.setJpegCache(&mJpegCache);
    if (!client.session->encodings().richCursor && !cursorBox.intersected(box).empty()) {
        encoder.setJpegCache(nullptr);
        // The cursor goes into a copy: the picture itself stays what the screen shows.
        mScratch.resize(size_t(box.width()) * size_t(box.height()));
        for (int y = 0; y < box.height(); ++y)
            std::memcpy(mScratch.data() + size_t(y) * size_t(box.width()), pixels.row(y), size_t(box.width()) * 4);
        drawCursor(cursor, cursorX, cursorY, mScratch.data(), box.width(), box);
        pixels = { mScratch.data(), box.width(), box.width(), box.height() };
    }
    return encoder.encode(pixels, box, *client.translator, out);
}

// The cursor's image as the client's pixels and a mask of its opaque half.
void RfbServer::appendCursorShape(Client& client, std::string& out)
{
    CursorImage const& cursor = mCursor.image();
    appendRectHeader(out, { cursor.xhot, cursor.yhot, cursor.xhot + cursor.width, cursor.yhot + cursor.height },
        cEncodingRichCursor);
    uint8_t bytes[4];
    for (uint32_t const argb : cursor.argb) {
        uint32_t const alpha = argb >> 24;
        uint32_t plain = 0;
        for (int shift = 0; shift < 24 && alpha > 0; shift += 8)
            plain |= std::min<uint32_t>(255, ((argb >> shift) & 0xff) * 255 / alpha) << shift;
        out.append(reinterpret_cast<char const*>(bytes),
            size_t(client.translator->put(client.translator->value(plain), bytes)));
    }
    size_t const rowBytes = size_t(cursor.width + 7) / 8;
    for (int y = 0; y < cursor.height; ++y) {
        std::string row(rowBytes, '\0');
        for (int x = 0; x < cursor.width; ++x)
            if ((cursor.argb[size_t(y) * size_t(cursor.width) + size_t(x)] >> 24) >= 128)
                row[size_t(x) / 8] = char(row[size_t(x) / 8] | 0x80 >> (x % 8));
        out += row;
    }
    client.cursorSerialSent = mCursor.serial();
}

void RfbServer::expire(int64_t now)
{
    for (auto const& client : mClients) {
        if (client->gone)
            continue;
        if (!client->ready() && now > handshakeDeadline(*client)) {
            std::fprintf(stderr, "client %s did not finish its handshake in time\n", client->address.c_str());
            client->gone = true;
        } else if (client->backlog() > 0 && now - client->lastProgress > cStalledOutputMs) {
            std::fprintf(stderr, "client %s takes nothing any more\n", client->address.c_str());
            client->gone = true;
        } else if (client->session->state() == ClientSession::State::Closed && client->backlog() == 0) {
            client->gone = true;
        }
    }
    // What a client that is gone held is let go, not left pressed beside the others.
    std::erase_if(mClients, [this](auto const& client) {
        if (client->gone) {
            close(client->fd);
            mInput.release(client.get());
        }
        return client->gone;
    });
    mBlacklist.prune(now);
}

} // namespace vncserver
