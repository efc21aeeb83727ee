#include "CursorWatch.h"

#include <X11/extensions/Xfixes.h>

#include <algorithm>
#include <vector>

namespace vncserver {

CursorWatch::CursorWatch(Display* display)
    : mDisplay(display)
    , mRoot(DefaultRootWindow(display))
{
}

void CursorWatch::start()
{
    int error = 0;
    XFixesQueryExtension(mDisplay, &mFixesEvent, &error);
    XFixesSelectCursorInput(mDisplay, mRoot, XFixesDisplayCursorNotifyMask);
    fetch();
}

bool CursorWatch::takeEvent(XEvent const& event)
{
    if (event.type != mFixesEvent + XFixesCursorNotify)
        return false;
    mMayFillSlots = true;
    fetch();
    return true;
}

// The display's SECURITY extension lets a client read a resource only while the client in the
// resource's slot lives: the image of a cursor whose client is gone (xsetroot, a program that
// set it and ended) is refused (BadAccess, which libXfixes answers with a null image) until a new
// connection takes that slot. A new connection takes the lowest empty slot, so connections of our
// own are opened one by one until the image comes, and closed again.
XFixesCursorImage* CursorWatch::fetchThroughEmptySlots()
{
    std::vector<Display*> placed;
    XFixesCursorImage* cursor = nullptr;
    while (!cursor && placed.size() < cMaxSlotFillers) {
        Display* const filler = XOpenDisplay(DisplayString(mDisplay));
        if (!filler)
            break;
        placed.push_back(filler);
        cursor = XFixesGetCursorImage(mDisplay);
    }
    for (Display* const filler : placed)
        XCloseDisplay(filler);
    return cursor;
}

void CursorWatch::fetch()
{
    XFixesCursorImage* cursor = XFixesGetCursorImage(mDisplay);
    if (!cursor && mMayFillSlots) {
        // Once per cursor change: a refusal the connections cannot lift costs no more.
        mMayFillSlots = false;
        cursor = fetchThroughEmptySlots();
    }
    // Still refused: asked again at the next look at the pointer.
    mFetchPending = cursor == nullptr;
    if (!cursor)
        return;
    mImage.width = cursor->width;
    mImage.height = cursor->height;
    mImage.xhot = cursor->xhot;
    mImage.yhot = cursor->yhot;
    mImage.argb.resize(size_t(cursor->width) * size_t(cursor->height));
    // Xlib hands the 32-bit pixels out as longs.
    for (size_t at = 0; at < mImage.argb.size(); ++at)
        mImage.argb[at] = uint32_t(cursor->pixels[at]);
    mX = cursor->x;
    mY = cursor->y;
    XFree(cursor);
    ++mSerial;
}

bool CursorWatch::poll()
{
    uint64_t const serial = mSerial;
    if (mFetchPending)
        fetch();
    Window root = 0;
    Window child = 0;
    int x = 0;
    int y = 0;
    int windowX = 0;
    int windowY = 0;
    unsigned mask = 0;
    if (!XQueryPointer(mDisplay, mRoot, &root, &child, &x, &y, &windowX, &windowY, &mask))
        return false;
    if (x == mX && y == mY)
        return serial != mSerial;
    mX = x;
    mY = y;
    return true;
}

void CursorWatch::movedTo(int x, int y)
{
    mX = x;
    mY = y;
}

void drawCursor(CursorImage const& image, int x, int y, uint32_t* pixels, int stride, Box const& at)
{
    Box const cursor { x - image.xhot, y - image.yhot, x - image.xhot + image.width, y - image.yhot + image.height };
    Box const part = cursor.intersected(at);
    for (int row = part.top; row < part.bottom; ++row) {
        uint32_t const* source = image.argb.data() + size_t(row - cursor.top) * size_t(image.width);
        uint32_t* target = pixels + size_t(row - at.top) * size_t(stride);
        for (int column = part.left; column < part.right; ++column) {
            uint32_t const over = source[column - cursor.left];
            uint32_t const alpha = over >> 24;
            if (alpha == 0)
                continue;
            uint32_t& under = target[column - at.left];
            uint32_t blended = 0;
            for (int shift = 0; shift < 24; shift += 8) {
                uint32_t const top = (over >> shift) & 0xff;
                uint32_t const bottom = (under >> shift) & 0xff;
                blended |= std::min<uint32_t>(255, top + (bottom * (255 - alpha) + 127) / 255) << shift;
            }
            under = blended;
        }
    }
}

} // namespace vncserver
