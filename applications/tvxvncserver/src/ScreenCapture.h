// The served part of the screen and its last picture. XDamage reports each drawing's rectangle as
// it happens; the 16×16 tiles they touch are copied from the screen when a client waits (into a
// shared-memory pixmap, one request per run of tiles and one round trip for all), and only the
// tiles whose pixels really differ from the last picture count as changed, each with the box of
// its changed pixels. A new screen size (RandR) makes the shared memory anew for it.
#pragma once

#include "Geometry.h"

#include <X11/Xlib.h>
#include <X11/extensions/XShm.h>
#include <X11/extensions/Xdamage.h>

#include <cstdint>
#include <functional>
#include <vector>

namespace vncserver {

class ScreenCapture {
public:
    explicit ScreenCapture(Display* display);
    ~ScreenCapture();
    ScreenCapture(ScreenCapture const&) = delete;
    ScreenCapture& operator=(ScreenCapture const&) = delete;

    // Sets up the damage watch and the shared memory for the screen's size; says on standard error
    // what the display lacks.
    bool start();
    // Serves `clip` (screen coordinates, within the screen) from now on; the picture is taken anew.
    bool setClip(Box const& clip);
    Box clip() const { return mClip; }
    int width() const { return mClip.width(); }
    int height() const { return mClip.height(); }
    uint32_t const* frame() const { return mFrame.data(); }
    Box screen() const { return { 0, 0, mScreenWidth, mScreenHeight }; }

    // A damage event of ours: there is something to capture.
    bool takeEvent(XEvent const& event);
    // A RandR event telling that the screen changed: its size may be another.
    bool takeScreenEvent(XEvent const& event) const;
    // Takes the screen's size as the display has it now; when it is another, the picture is empty
    // until the next setClip. False when the display failed.
    bool takeScreenSize();
    bool damaged() const { return mDamaged; }
    // Copies what changed since the last capture into the picture and tells each changed box
    // (picture coordinates). False when the display failed.
    bool capture(std::function<void(Box const&)> const& changed);

private:
    bool makeSharedPixmap();
    void dropSharedPixmap();
    bool copyFromScreen(std::vector<Box> const& boxes);
    void compareTile(int column, int row, std::function<void(Box const&)> const& changed);

    Display* mDisplay;
    Window mRoot;
    int mScreenWidth;
    int mScreenHeight;
    int mDamageEvent = 0;
    // 0 where the display has no RandR: the size of the start is kept.
    int mScreenEvent = 0;
    Damage mDamage = 0;
    bool mDamaged = false;
    int mColumns = 0;
    int mRows = 0;
    std::vector<uint8_t> mDamagedTiles;
    XShmSegmentInfo mShm {};
    bool mAttached = false;
    Pixmap mPixmap = 0;
    GC mGc = nullptr;
    int mShmStride = 0;
    Box mClip;
    std::vector<uint32_t> mFrame;
};

} // namespace vncserver
