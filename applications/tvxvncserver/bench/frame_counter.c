/* frame_counter PORT PASSWORD SECONDS: connects to the VNC server on 127.0.0.1:PORT, asks for
 * updates without pause and prints the number of completed framebuffer updates and of pixels
 * received within SECONDS. Compiled by serve_vs_x11vnc.sh against libvncclient. */
#include <rfb/rfbclient.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long gFrames = 0;
static long long gPixels = 0;
static char const* gPassword = "";

static char* password(rfbClient* client)
{
    (void)client;
    return strdup(gPassword);
}

static void updated(rfbClient* client, int x, int y, int w, int h)
{
    (void)client;
    (void)x;
    (void)y;
    gPixels += (long long)w * h;
}

static void finished(rfbClient* client)
{
    (void)client;
    ++gFrames;
}

static double now(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char** argv)
{
    if (argc != 4) {
        fputs("usage: frame_counter PORT PASSWORD SECONDS\n", stderr);
        return 2;
    }
    gPassword = argv[2];
    rfbClient* client = rfbGetClient(8, 3, 4);
    free(client->serverHost);
    client->serverHost = strdup("127.0.0.1");
    client->serverPort = atoi(argv[1]);
    client->GetPassword = password;
    client->GotFrameBufferUpdate = updated;
    client->FinishedFrameBufferUpdate = finished;
    client->appData.encodingsString = "raw";
    if (!rfbInitClient(client, NULL, NULL))
        return 1;
    double const end = now() + atof(argv[3]);
    while (now() < end) {
        int const ready = WaitForMessage(client, 100000);
        if (ready < 0 || (ready > 0 && !HandleRFBServerMessage(client)))
            return 1;
    }
    printf("%ld %lld\n", gFrames, gPixels);
    free(client->frameBuffer);
    rfbClientCleanup(client);
    return 0;
}
