/* rfb_meter PORT PASSWORD ENCODING QUALITY SECONDS [SLOT]: a viewer on libvncclient that connects
 * to the VNC server on 127.0.0.1:PORT, asks for updates without pause (the next request goes out as
 * soon as an update is complete) in ENCODING (tight or zrle), with JPEG at quality level QUALITY
 * (0-9; -1: none, lossless), and measures for SECONDS after the first, whole picture:
 *
 * - the pixel area of every rectangle it got (the screens it was sent, once divided by the screen's
 *   area) and the bytes its socket received (TCP_INFO);
 * - the time from a change on the X screen until the viewer's picture equals it: the meter shows
 *   a 32x32 window of its own near the bottom right corner of $DISPLAY (SLOT 0-9 moves it left by
 *   40 pixels each, for meters side by side), paints it a colour far from the last one, takes the
 *   time once the X server has drawn it (XSync), and again once the viewer's picture shows that
 *   colour at the window's middle (within a JPEG's error); one not shown within 5 s counts 5 s.
 *   The painting runs on a thread of its own, 100-200 ms after the last change was seen, so that
 *   a change falls anywhere in a server's cycle of updates, not just after one ended.
 *
 * Prints one line: updates, area in pixels, bytes, screen width, screen height, changes timed,
 * then the median, 90th percentile and largest change-to-picture time in ms. Built by compare.sh.
 *
 * rfb_meter --steer HOST:PORT KEYS BURST MOVES, the password on the first line of standard input:
 * the supporter's side of steering, through whatever lies between this viewer and the server
 * (Tight, lossless). The meter's window, on a thread and X connection of its own as a program on
 * the customer's screen would be, holds the keyboard and paints itself a colour of its own for
 * every key press and pointer move that reaches it. The viewer sends KEYS keys one at a time (each after its echo and a pause of 50-150 ms),
 * then three bursts of BURST keys sent at once, then MOVES pointer moves one at a time, and takes
 * the time from sending until its picture shows the colour of that event (for a burst: of its
 * last key); one not shown within 5 s counts 5 s. Prints one line:
 *   keys N MEDIAN P90 MAX burst N FIRST SECOND THIRD moves N MEDIAN P90 MAX lost N
 * in ms, "lost" the events never drawn on the screen. Built as e2e_rfb_meter (tests/e2e) for
 * bench/steer_latency.sh. */
#include <rfb/rfbclient.h>

#include <X11/Xlib.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

enum { cMarkerSize = 32, cMarkerGap = 40, cMaxChanges = 4096, cTolerance = 48 };

static char const* gPassword = "";
static long gUpdates = 0;
static unsigned long long gArea = 0;
static int gCounting = 0;

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

static char* password(rfbClient* client)
{
    (void)client;
    return strdup(gPassword);
}

static void gotRect(rfbClient* client, int x, int y, int w, int h)
{
    (void)client;
    (void)x;
    (void)y;
    if (gCounting)
        gArea += (unsigned long long)w * (unsigned long long)h;
}

static void finished(rfbClient* client)
{
    (void)client;
    if (gCounting)
        ++gUpdates;
}

static unsigned long long received(int fd)
{
    struct tcp_info info;
    socklen_t length = sizeof info;
    memset(&info, 0, sizeof info);
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) != 0)
        return 0;
    return info.tcpi_bytes_received;
}

static void quiet(char const* format, ...)
{
    (void)format;
}

static int byMs(void const* a, void const* b)
{
    double const x = *(double const*)a;
    double const y = *(double const*)b;
    return x < y ? -1 : x > y;
}

/* Colours that differ by the whole range in some channel from their neighbours in the list. */
static unsigned long const gColours[] = { 0xff0000, 0x00ffff, 0x00ff00, 0xff00ff, 0x0000ff, 0xffff00, 0xffffff, 0x000000 };

/* Whether the middle of the marker in the viewer's picture (red, green, blue bytes) is `colour`,
 * each channel within `tolerance`. */
static int shows(rfbClient* client, int left, int top, unsigned long colour, int tolerance)
{
    for (int y = top + cMarkerSize / 2 - 4; y < top + cMarkerSize / 2 + 4; ++y) {
        for (int x = left + cMarkerSize / 2 - 4; x < left + cMarkerSize / 2 + 4; ++x) {
            unsigned char const* pixel = client->frameBuffer + 4 * ((size_t)y * (size_t)client->width + (size_t)x);
            int const want[3] = { (int)(colour >> 16 & 0xff), (int)(colour >> 8 & 0xff), (int)(colour & 0xff) };
            for (int c = 0; c < 3; ++c)
                if (abs(pixel[c] - want[c]) > tolerance)
                    return 0;
        }
    }
    return 1;
}

/* What the painter and the main loop share, under gLock: the colour shown last and when it was
 * drawn (0 once the viewer showed it), and whether the meter ends. */
static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gSeen = PTHREAD_COND_INITIALIZER;
static int gColour = 0;
static double gChangedAt = 0;
static int gEnding = 0;

struct Marker {
    Display* display;
    Window window;
    GC context;
    unsigned seed;
};

static void* paint(void* argument)
{
    struct Marker* marker = argument;
    pthread_mutex_lock(&gLock);
    while (!gEnding) {
        while (!gEnding && gChangedAt > 0)
            pthread_cond_wait(&gSeen, &gLock);
        pthread_mutex_unlock(&gLock);
        struct timespec pause = { 0, 100000000L + (long)(rand_r(&marker->seed) % 100000) * 1000L };
        nanosleep(&pause, NULL);
        pthread_mutex_lock(&gLock);
        if (gEnding)
            break;
        int const colour = (gColour + 1) % (int)(sizeof gColours / sizeof gColours[0]);
        pthread_mutex_unlock(&gLock);
        XSetForeground(marker->display, marker->context, gColours[colour]);
        XFillRectangle(marker->display, marker->window, marker->context, 0, 0, cMarkerSize, cMarkerSize);
        XSync(marker->display, False);
        double const drawn = now();
        pthread_mutex_lock(&gLock);
        gColour = colour;
        gChangedAt = drawn;
    }
    pthread_mutex_unlock(&gLock);
    return NULL;
}

static int serve(rfbClient* client, int waitUs)
{
    int const ready = WaitForMessage(client, (unsigned)waitUs);
    return ready >= 0 && (ready == 0 || HandleRFBServerMessage(client));
}

/* A viewer of `host` (which it takes) at `port` in `encodings`, with JPEG at `quality` (-1: none),
 * once it has the first, whole picture, which is not counted; NULL when it got none. */
static rfbClient* connected(char* host, int port, char const* encodings, int quality)
{
    rfbClient* client = rfbGetClient(8, 3, 4);
    free(client->serverHost);
    client->serverHost = host;
    client->serverPort = port;
    client->GetPassword = password;
    client->GotFrameBufferUpdate = gotRect;
    client->FinishedFrameBufferUpdate = finished;
    client->appData.encodingsString = encodings;
    client->appData.enableJPEG = quality >= 0 ? TRUE : FALSE;
    if (quality >= 0)
        client->appData.qualityLevel = quality;
    client->appData.useRemoteCursor = TRUE;
    if (!rfbInitClient(client, NULL, NULL))
        return NULL;
    gCounting = 1;
    while (gUpdates == 0)
        if (!serve(client, 100000))
            return NULL;
    return client;
}

/* The steered window's colour after its `event`th event: any two of the first 65535 differ, and the
 * blue keeps them off a desktop's black. */
static unsigned long steeredColour(int event)
{
    return (unsigned long)(event & 0xff) << 16 | (unsigned long)(event >> 8 & 0xff) << 8 | 0x80;
}

/* The steered window's place and, under gLock, whether it holds the keyboard (1) or cannot (-1)
 * and how many events it has painted. */
struct Steered {
    int left;
    int top;
    int ready;
    int drawn;
};

static void* steered(void* argument)
{
    struct Steered* at = argument;
    Display* display = XOpenDisplay(NULL);
    Window window = 0;
    GC context = 0;
    int held = 0;
    if (display) {
        XSetWindowAttributes attributes;
        attributes.override_redirect = True;
        attributes.background_pixel = 0;
        attributes.event_mask = KeyPressMask | PointerMotionMask;
        window = XCreateWindow(display, DefaultRootWindow(display), at->left, at->top, cMarkerSize, cMarkerSize, 0,
            CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel | CWEventMask, &attributes);
        XMapRaised(display, window);
        context = XCreateGC(display, window, 0, NULL);
        XSync(display, False);
        /* The grab fails until the window is viewable. */
        for (int tries = 0; tries < 100 && !held; ++tries) {
            held = XGrabKeyboard(display, window, False, GrabModeAsync, GrabModeAsync, CurrentTime) == GrabSuccess;
            struct timespec pause = { 0, 20000000L };
            if (!held)
                nanosleep(&pause, NULL);
        }
    }
    pthread_mutex_lock(&gLock);
    at->ready = held ? 1 : -1;
    pthread_cond_broadcast(&gSeen);
    pthread_mutex_unlock(&gLock);
    while (held) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != KeyPress && event.type != MotionNotify)
            continue;
        pthread_mutex_lock(&gLock);
        int const drawn = ++at->drawn;
        pthread_mutex_unlock(&gLock);
        XSetForeground(display, context, steeredColour(drawn));
        XFillRectangle(display, window, context, 0, 0, cMarkerSize, cMarkerSize);
        XFlush(display);
    }
    return NULL;
}

/* The viewer reads updates for `seconds`; false when the connection failed. */
static int idle(rfbClient* client, double seconds)
{
    double const end = now() + seconds;
    while (now() < end)
        if (!serve(client, 2000))
            return 0;
    return 1;
}

/* Ms from `since` until the viewer's picture shows `colour` in the steered window: 5000, and one
 * more `lost`, when not within 5 s; negative when the connection failed. */
static double shownAfter(rfbClient* client, struct Steered const* at, unsigned long colour, double since, int* lost)
{
    while (!shows(client, at->left, at->top, colour, 0)) {
        if (now() - since > 5.0) {
            ++*lost;
            return 5000;
        }
        if (!serve(client, 2000))
            return -1;
    }
    return 1000 * (now() - since);
}

/* After a lost event the next colour follows what the window painted, not what was sent. */
static int painted(struct Steered* at)
{
    pthread_mutex_lock(&gLock);
    int const drawn = at->drawn;
    pthread_mutex_unlock(&gLock);
    return drawn;
}

static int steer(int argc, char** argv)
{
    char const* const colon = argc == 6 ? strrchr(argv[2], ':') : NULL;
    int const keys = argc == 6 ? atoi(argv[3]) : 0;
    int const burst = argc == 6 ? atoi(argv[4]) : 0;
    int const moves = argc == 6 ? atoi(argv[5]) : 0;
    /* Not on the command line, where every process of the machine reads it. */
    static char line[256];
    if (!colon || keys < 1 || keys > cMaxChanges || burst < 1 || moves < 1 || moves > cMaxChanges
        || !fgets(line, sizeof line, stdin)) {
        fputs("usage: rfb_meter --steer HOST:PORT KEYS BURST MOVES < PASSWORD\n", stderr);
        return 2;
    }
    line[strcspn(line, "\n")] = 0;
    gPassword = line;
    rfbClientLog = rfbClientErr = quiet;
    rfbClient* client = connected(strndup(argv[2], (size_t)(colon - argv[2])), atoi(colon + 1), "tight", -1);
    if (!client)
        return 1;
    /* The moves point at its right edge, away from the middle that is read, should a server draw the
     * cursor into the picture. */
    struct Steered at = { client->width - 2 * cMarkerGap, client->height - 2 * cMarkerGap, 0, 0 };
    pthread_t thread;
    if (pthread_create(&thread, NULL, steered, &at) != 0)
        return 1;
    pthread_mutex_lock(&gLock);
    while (at.ready == 0)
        pthread_cond_wait(&gSeen, &gLock);
    pthread_mutex_unlock(&gLock);
    if (at.ready < 0) {
        fputs("rfb_meter: the window does not get the keyboard\n", stderr);
        return 1;
    }
    int lost = 0;
    if (shownAfter(client, &at, 0, now(), &lost) < 0 || lost) {
        fputs("rfb_meter: the viewer does not show the window\n", stderr);
        return 1;
    }
    unsigned seed = 11;
    static double typed[cMaxChanges];
    int expected = 0;
    for (int key = 0; key < keys; ++key) {
        if (!idle(client, 0.05 + (rand_r(&seed) % 100) / 1000.0))
            return 1;
        double const sent = now();
        SendKeyEvent(client, (uint32_t)('a' + key % 26), TRUE);
        SendKeyEvent(client, (uint32_t)('a' + key % 26), FALSE);
        int const before = lost;
        if ((typed[key] = shownAfter(client, &at, steeredColour(++expected), sent, &lost)) < 0)
            return 1;
        if (lost != before)
            expected = painted(&at);
    }
    double bursts[3];
    for (int round = 0; round < 3; ++round) {
        if (!idle(client, 0.3))
            return 1;
        double const sent = now();
        for (int key = 0; key < burst; ++key) {
            SendKeyEvent(client, (uint32_t)('a' + key % 26), TRUE);
            SendKeyEvent(client, (uint32_t)('a' + key % 26), FALSE);
        }
        int const before = lost;
        if ((bursts[round] = shownAfter(client, &at, steeredColour(expected += burst), sent, &lost)) < 0)
            return 1;
        if (lost != before)
            expected = painted(&at);
    }
    static double moved[cMaxChanges];
    for (int move = 0; move < moves; ++move) {
        if (!idle(client, 0.05 + (rand_r(&seed) % 100) / 1000.0))
            return 1;
        double const sent = now();
        SendPointerEvent(client, at.left + cMarkerSize - 3, at.top + 2 + move % 2 * 4, 0);
        int const before = lost;
        if ((moved[move] = shownAfter(client, &at, steeredColour(++expected), sent, &lost)) < 0)
            return 1;
        if (lost != before)
            expected = painted(&at);
    }
    qsort(typed, (size_t)keys, sizeof typed[0], byMs);
    qsort(moved, (size_t)moves, sizeof moved[0], byMs);
    printf("keys %d %.1f %.1f %.1f burst %d %.1f %.1f %.1f moves %d %.1f %.1f %.1f lost %d\n", keys, typed[keys / 2],
        typed[keys * 9 / 10], typed[keys - 1], burst, bursts[0], bursts[1], bursts[2], moves, moved[moves / 2],
        moved[moves * 9 / 10], moved[moves - 1], lost);
    fflush(stdout);
    /* The window's thread waits for X events to the end: the process ends with it. */
    _exit(0);
}

int main(int argc, char** argv)
{
    if (argc > 1 && strcmp(argv[1], "--steer") == 0)
        return steer(argc, argv);
    if (argc != 6 && argc != 7) {
        fputs("usage: rfb_meter PORT PASSWORD ENCODING QUALITY SECONDS [SLOT]\n", stderr);
        return 2;
    }
    gPassword = argv[2];
    int const quality = atoi(argv[4]);
    int const slot = argc == 7 ? atoi(argv[6]) : 0;
    rfbClientLog = rfbClientErr = quiet;
    /* The marker's connection is used by the painter only, after the main thread made the window. */
    XInitThreads();
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fputs("rfb_meter: no display\n", stderr);
        return 1;
    }
    rfbClient* client = connected(strdup("127.0.0.1"), atoi(argv[1]), argv[3], quality);
    if (!client)
        return 1;

    int const left = client->width - cMarkerGap - slot * cMarkerGap;
    int const top = client->height - cMarkerGap;
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = 0;
    Window const marker = XCreateWindow(display, DefaultRootWindow(display), left, top, cMarkerSize, cMarkerSize, 0,
        CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
    XMapRaised(display, marker);
    GC const context = XCreateGC(display, marker, 0, NULL);
    XSync(display, False);

    static double took[cMaxChanges];
    int changes = 0;
    struct Marker painter = { display, marker, context, 7 + (unsigned)slot };
    pthread_t thread;
    unsigned long long const start = received(client->sock);
    gUpdates = 0;
    gArea = 0;
    double const end = now() + atof(argv[5]);
    if (pthread_create(&thread, NULL, paint, &painter) != 0)
        return 1;
    while (now() < end) {
        if (!serve(client, 2000))
            return 1;
        double const t = now();
        pthread_mutex_lock(&gLock);
        if (gChangedAt > 0 && (shows(client, left, top, gColours[gColour], cTolerance) || t - gChangedAt > 5.0)) {
            if (changes < cMaxChanges)
                took[changes++] = 1000 * (t - gChangedAt > 5.0 ? 5.0 : t - gChangedAt);
            gChangedAt = 0;
            pthread_cond_signal(&gSeen);
        }
        pthread_mutex_unlock(&gLock);
    }
    pthread_mutex_lock(&gLock);
    gEnding = 1;
    pthread_cond_signal(&gSeen);
    pthread_mutex_unlock(&gLock);
    pthread_join(thread, NULL);
    qsort(took, (size_t)changes, sizeof took[0], byMs);
    printf("%ld %llu %llu %d %d %d %.1f %.1f %.1f\n", gUpdates, gArea, received(client->sock) - start, client->width,
        client->height, changes, changes ? took[changes / 2] : 0.0, changes ? took[changes * 9 / 10] : 0.0,
        changes ? took[changes - 1] : 0.0);
    XDestroyWindow(display, marker);
    XCloseDisplay(display);
    free(client->frameBuffer);
    rfbClientCleanup(client);
    return 0;
}
