#include "ScreenCapture.h"

#include "DirtyTiles.h"

#include <X11/extensions/Xfixes.h>

#include <cstdio>
#include <cstring>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace vncserver {

namespace {

// More damaged rectangles than this are taken as their bounding box: one copy instead of many.
constexpr int cMaxCopies = 256;

} // namespace

ScreenCapture::ScreenCapture(Display* display)
    : mDisplay(display)
    , mRoot(DefaultRootWindow(display))
    , mScreenWidth(DisplayWidth(display, DefaultScreen(display)))
    , mScreenHeight(DisplayHeight(display, DefaultScreen(display)))
{
}

ScreenCapture::~ScreenCapture()
{
    if (mGc)
        XFreeGC(mDisplay, mGc);
    if (mPixmap)
        XFreePixmap(mDisplay, mPixmap);
    if (mAttached) {
        XShmDetach(mDisplay, &mShm);
        XSync(mDisplay, False);
    }
    if (mShm.shmaddr && mShm.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(mShm.shmaddr);
    if (mParts)
        XFixesDestroyRegion(mDisplay, mParts);
    if (mDamage)
        XDamageDestroy(mDisplay, mDamage);
}

bool ScreenCapture::start()
{
    int damageError = 0;
    int fixesEvent = 0;
    int fixesError = 0;
    if (!XShmQueryExtension(mDisplay) || XShmPixmapFormat(mDisplay) != ZPixmap
        || !XDamageQueryExtension(mDisplay, &mDamageEvent, &damageError)
        || !XFixesQueryExtension(mDisplay, &fixesEvent, &fixesError)) {
        std::fputs("the display lacks shared pixmaps (MIT-SHM), DAMAGE or XFIXES\n", stderr);
        return false;
    }
    Visual const* const visual = DefaultVisual(mDisplay, DefaultScreen(mDisplay));
    if (DefaultDepth(mDisplay, DefaultScreen(mDisplay)) != 24 || visual->red_mask != 0xff0000
        || visual->green_mask != 0xff00 || visual->blue_mask != 0xff) {
        std::fputs("the display's pixels are not 24-bit true colour\n", stderr);
        return false;
    }
    mShmStride = mScreenWidth;
    mShm.shmid = shmget(IPC_PRIVATE, size_t(mScreenWidth) * size_t(mScreenHeight) * 4, IPC_CREAT | 0600);
    if (mShm.shmid < 0) {
        std::perror("shmget");
        return false;
    }
    mShm.shmaddr = static_cast<char*>(shmat(mShm.shmid, nullptr, 0));
    // Marked for removal at once: it goes when both sides have detached, even after a crash.
    shmctl(mShm.shmid, IPC_RMID, nullptr);
    if (mShm.shmaddr == reinterpret_cast<char*>(-1)) {
        std::perror("shmat");
        return false;
    }
    mShm.readOnly = False;
    if (!XShmAttach(mDisplay, &mShm)) {
        std::fputs("the display did not take the shared memory\n", stderr);
        return false;
    }
    mAttached = true;
    mPixmap
        = XShmCreatePixmap(mDisplay, mRoot, mShm.shmaddr, &mShm, unsigned(mScreenWidth), unsigned(mScreenHeight), 24);
    XGCValues values {};
    values.subwindow_mode = IncludeInferiors;
    values.graphics_exposures = False;
    mGc = XCreateGC(mDisplay, mPixmap, GCSubwindowMode | GCGraphicsExposures, &values);
    mDamage = XDamageCreate(mDisplay, mRoot, XDamageReportNonEmpty);
    mParts = XFixesCreateRegion(mDisplay, nullptr, 0);
    XSync(mDisplay, False);
    return true;
}

bool ScreenCapture::setClip(Box const& clip)
{
    mClip = clip;
    mFrame.assign(size_t(clip.width()) * size_t(clip.height()), 0);
    // The picture is taken whole: what is in the frame now stands for nothing on the screen.
    XDamageSubtract(mDisplay, mDamage, None, None);
    mDamaged = false;
    if (!copyFromScreen({ clip }))
        return false;
    for (int y = 0; y < clip.height(); ++y)
        std::memcpy(mFrame.data() + size_t(y) * size_t(clip.width()),
            reinterpret_cast<uint32_t const*>(mShm.shmaddr) + size_t(y + clip.top) * size_t(mShmStride)
                + size_t(clip.left),
            size_t(clip.width()) * 4);
    return true;
}

bool ScreenCapture::takeEvent(XEvent const& event)
{
    if (event.type != mDamageEvent + XDamageNotify)
        return false;
    mDamaged = true;
    return true;
}

bool ScreenCapture::copyFromScreen(std::vector<Box> const& boxes)
{
    for (Box const& box : boxes)
        XCopyArea(mDisplay, mRoot, mPixmap, mGc, box.left, box.top, unsigned(box.width()), unsigned(box.height()),
            box.left, box.top);
    // The copies are in the shared memory once the display has answered.
    XSync(mDisplay, False);
    return true;
}

bool ScreenCapture::capture(std::function<void(Box const&)> const& changed)
{
    mDamaged = false;
    XDamageSubtract(mDisplay, mDamage, None, mParts);
    int count = 0;
    XRectangle* const rectangles = XFixesFetchRegion(mDisplay, mParts, &count);
    std::vector<Box> boxes;
    Box all;
    for (int at = 0; at < count; ++at) {
        XRectangle const& r = rectangles[at];
        Box const box = Box { r.x, r.y, r.x + r.width, r.y + r.height }.intersected(mClip);
        if (box.empty())
            continue;
        boxes.push_back(box);
        all = all.united(box);
    }
    if (rectangles)
        XFree(rectangles);
    if (boxes.empty())
        return true;
    if (boxes.size() > size_t(cMaxCopies))
        boxes = { all };
    if (!copyFromScreen(boxes))
        return false;
    int const columns = (mClip.width() + cTileSize - 1) / cTileSize;
    int const rows = (mClip.height() + cTileSize - 1) / cTileSize;
    mTileSeen.assign(size_t(columns) * size_t(rows), 0);
    for (Box const& box : boxes)
        compare(
            { box.left - mClip.left, box.top - mClip.top, box.right - mClip.left, box.bottom - mClip.top }, changed);
    return true;
}

// Compares the tiles under the box (picture coordinates) with the last picture; each tile once.
void ScreenCapture::compare(Box const& box, std::function<void(Box const&)> const& changed)
{
    int const columns = (mClip.width() + cTileSize - 1) / cTileSize;
    auto const* const screen = reinterpret_cast<uint32_t const*>(mShm.shmaddr);
    int const width = mClip.width();
    for (int row = box.top / cTileSize; row <= (box.bottom - 1) / cTileSize; ++row) {
        for (int column = box.left / cTileSize; column <= (box.right - 1) / cTileSize; ++column) {
            uint8_t& seen = mTileSeen[size_t(row) * size_t(columns) + size_t(column)];
            if (seen)
                continue;
            seen = 1;
            // The whole tile: outside the damaged boxes the shared memory holds what was copied
            // last, which is what the picture holds.
            Box const tile = Box { column * cTileSize, row * cTileSize, column * cTileSize + cTileSize,
                row * cTileSize + cTileSize }
                                 .intersected({ 0, 0, width, mClip.height() });
            Box found;
            for (int y = tile.top; y < tile.bottom; ++y) {
                uint32_t const* source = screen + size_t(y + mClip.top) * size_t(mShmStride) + size_t(mClip.left);
                uint32_t* target = mFrame.data() + size_t(y) * size_t(width);
                size_t const span = size_t(tile.width()) * 4;
                if (std::memcmp(source + tile.left, target + tile.left, span) == 0)
                    continue;
                int left = tile.left;
                while (source[left] == target[left])
                    ++left;
                int right = tile.right;
                while (source[right - 1] == target[right - 1])
                    --right;
                std::memcpy(target + left, source + left, size_t(right - left) * 4);
                found = found.united({ left, y, right, y + 1 });
            }
            if (!found.empty())
                changed(found);
        }
    }
}

} // namespace vncserver
