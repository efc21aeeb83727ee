/* rfb_meter PORT PASSWORD ENCODING SECONDS: a viewer on libvncclient that connects to the VNC server
 * on 127.0.0.1:PORT, asks for updates without pause (the next request goes out as soon as an update
 * is complete) in ENCODING (tight without JPEG, so lossless, or zrle) and prints after SECONDS: the
 * completed updates, the mean time from a request to its complete update in ms, and the bytes
 * received from the server (the socket's own count). Built by compare.sh. */
#include <rfb/rfbclient.h>

#include <linux/tcp.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

static char const* gPassword = "";
static long gUpdates = 0;
static double gRequested = 0;
static double gWaited = 0;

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

/* libvncclient has sent the next request just before it calls this. */
static void finished(rfbClient* client)
{
    (void)client;
    double const t = now();
    if (gRequested > 0) {
        gWaited += t - gRequested;
        ++gUpdates;
    }
    gRequested = t;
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

int main(int argc, char** argv)
{
    if (argc != 5) {
        fputs("usage: rfb_meter PORT PASSWORD ENCODING SECONDS\n", stderr);
        return 2;
    }
    gPassword = argv[2];
    rfbClientLog = quiet;
    rfbClient* client = rfbGetClient(8, 3, 4);
    free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = atoi(argv[1]);
    client->GetPassword = password;
    client->FinishedFrameBufferUpdate = finished;
    client->appData.encodingsString = argv[3];
    client->appData.enableJPEG = FALSE;
    client->appData.useRemoteCursor = TRUE;
    if (!rfbInitClient(client, NULL, NULL))
        return 1;
    /* The first, whole picture is not counted. */
    while (gRequested == 0) {
        int const ready = WaitForMessage(client, 100000);
        if (ready < 0 || (ready > 0 && !HandleRFBServerMessage(client)))
            return 1;
    }
    unsigned long long const start = received(client->sock);
    gUpdates = 0;
    gWaited = 0;
    double const end = now() + atof(argv[4]);
    while (now() < end) {
        int const ready = WaitForMessage(client, 10000);
        if (ready < 0 || (ready > 0 && !HandleRFBServerMessage(client)))
            return 1;
    }
    printf("%ld %.2f %llu\n", gUpdates, gUpdates ? 1000.0 * gWaited / gUpdates : 0.0, received(client->sock) - start);
    free(client->frameBuffer);
    rfbClientCleanup(client);
    return 0;
}
