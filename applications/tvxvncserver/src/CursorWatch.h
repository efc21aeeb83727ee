// The screen's cursor: its image as XFixes reports it (ARGB, premultiplied) and where the pointer
// is. The image is fetched again as soon as XFixes says it changed, also where the display refuses
// it at first; the position is asked for by the server's loop, since nothing reports the local
// user's pointer moves.
#pragma once

#include "Geometry.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <cstdint>
#include <vector>

namespace vncserver {

struct CursorImage {
    int width = 0;
    int height = 0;
    int xhot = 0;
    int yhot = 0;
    std::vector<uint32_t> argb;
};

class CursorWatch {
public:
    explicit CursorWatch(Display* display);

    void start();
    // A cursor event of ours: the image is fetched anew; true when it was one.
    bool takeEvent(XEvent const& event);
    // Asks the display where the pointer is (and for an image it could not have before); true when
    // the pointer moved or its image changed.
    bool poll();
    // The pointer moved by our own hand.
    void movedTo(int x, int y);

    CursorImage const& image() const { return mImage; }
    uint64_t serial() const { return mSerial; }
    int x() const { return mX; }
    int y() const { return mY; }
    // Where the image lies on the screen.
    Box box() const
    {
        return { mX - mImage.xhot, mY - mImage.yhot, mX - mImage.xhot + mImage.width,
            mY - mImage.yhot + mImage.height };
    }

private:
    // At most this many connections of our own stand in for clients that are gone.
    static constexpr size_t cMaxSlotFillers = 8;

    void fetch();
    XFixesCursorImage* fetchThroughEmptySlots();

    Display* mDisplay;
    Window mRoot;
    int mFixesEvent = 0;
    CursorImage mImage;
    uint64_t mSerial = 0;
    bool mFetchPending = false;
    bool mMayFillSlots = true;
    int mX = 0;
    int mY = 0;
};

// Draws the cursor into a copy of part of the picture: `pixels` holds the box `at` (screen
// coordinates) with rows `stride` pixels apart.
void drawCursor(CursorImage const& image, int x, int y, uint32_t* pixels, int stride, Box const& at);

} // namespace vncserver
