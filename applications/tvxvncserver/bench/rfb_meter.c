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
 * then the median, 90th percentile and largest change-to-picture time in ms. Built by compare.sh. */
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

/* Whether the middle of the marker in the viewer's picture (red, green, blue bytes) is `colour`. */
static int shows(rfbClient* client, int left, int top, unsigned long colour)
{
    for (int y = top + cMarkerSize / 2 - 4; y < top + cMarkerSize / 2 + 4; ++y) {
        for (int x = left + cMarkerSize / 2 - 4; x < left + cMarkerSize / 2 + 4; ++x) {
            unsigned char const* pixel = client->frameBuffer + 4 * ((size_t)y * (size_t)client->width + (size_t)x);
            int const want[3] = { (int)(colour >> 16 & 0xff), (int)(colour >> 8 & 0xff), (int)(colour & 0xff) };
            for (int c = 0; c < 3; ++c)
                if (abs(pixel[c] - want[c]) > cTolerance)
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

int main(int argc, char** argv)
{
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
    rfbClient* client = rfbGetClient(8, 3, 4);
    free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = atoi(argv[1]);
    client->GetPassword = password;
    client->GotFrameBufferUpdate = gotRect;
    client->FinishedFrameBufferUpdate = finished;
    client->appData.encodingsString = argv[3];
    client->appData.enableJPEG = quality >= 0 ? TRUE : FALSE;
    if (quality >= 0)
        client->appData.qualityLevel = quality;
    client->appData.useRemoteCursor = TRUE;
    if (!rfbInitClient(client, NULL, NULL))
        return 1;
    /* The first, whole picture is not counted. */
    gCounting = 1;
    while (gUpdates == 0)
        if (!serve(client, 100000))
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
        if (gChangedAt > 0 && (shows(client, left, top, gColours[gColour]) || t - gChangedAt > 5.0)) {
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
