#include "ScreenCapture.h"

#include "DirtyTiles.h"

#include <X11/extensions/Xrandr.h>

#include <algorithm>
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
    dropSharedPixmap();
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
    if (!makeSharedPixmap())
        return false;
    // Each drawing's rectangle comes as an event: no round trip to ask for the damaged region.
    mDamage = XDamageCreate(mDisplay, mRoot, XDamageReportRawRectangles);
    int randrError = 0;
    if (XRRQueryExtension(mDisplay, &mScreenEvent, &randrError))
        XRRSelectInput(mDisplay, mRoot, RRScreenChangeNotifyMask);
    else
        mScreenEvent = 0;
    XSync(mDisplay, False);
    return true;
}

bool ScreenCapture::makeSharedPixmap()
{
    mShmStride = mScreenWidth;
    mShm = {};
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
    return true;
}

void ScreenCapture::dropSharedPixmap()
{
    if (mGc)
        XFreeGC(mDisplay, mGc);
    mGc = nullptr;
    if (mPixmap)
        XFreePixmap(mDisplay, mPixmap);
    mPixmap = 0;
    if (mAttached) {
        XShmDetach(mDisplay, &mShm);
        XSync(mDisplay, False);
    }
    mAttached = false;
    if (mShm.shmaddr && mShm.shmaddr != reinterpret_cast<char*>(-1))
        shmdt(mShm.shmaddr);
    mShm = {};
}

bool ScreenCapture::takeScreenEvent(XEvent const& event) const
{
    return mScreenEvent != 0 && event.type == mScreenEvent + RRScreenChangeNotify;
}

bool ScreenCapture::takeScreenSize()
{
    // The root's geometry, not the event's: of several changes in a row the last one counts.
    Window root = 0;
    int x = 0;
    int y = 0;
    unsigned width = 0;
    unsigned height = 0;
    unsigned border = 0;
    unsigned depth = 0;
    if (!XGetGeometry(mDisplay, mRoot, &root, &x, &y, &width, &height, &border, &depth))
        return false;
    if (int(width) == mScreenWidth && int(height) == mScreenHeight)
        return true;
    dropSharedPixmap();
    mScreenWidth = int(width);
    mScreenHeight = int(height);
    mClip = {};
    mFrame.clear();
    mColumns = 0;
    mRows = 0;
    mDamagedTiles.clear();
    mDamaged = false;
    return makeSharedPixmap();
}

bool ScreenCapture::setClip(Box const& clip)
{
    mClip = clip;
    mFrame.assign(size_t(clip.width()) * size_t(clip.height()), 0);
    mColumns = (clip.width() + cTileSize - 1) / cTileSize;
    mRows = (clip.height() + cTileSize - 1) / cTileSize;
    // The picture is taken whole: what is in the frame now stands for nothing on the screen.
    mDamagedTiles.assign(size_t(mColumns) * size_t(mRows), 0);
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
    XRectangle const& area = reinterpret_cast<XDamageNotifyEvent const&>(event).area;
    Box const box = Box { area.x, area.y, area.x + area.width, area.y + area.height }.intersected(mClip);
    if (box.empty())
        return true;
    int const left = (box.left - mClip.left) / cTileSize;
    int const right = (box.right - 1 - mClip.left) / cTileSize;
    for (int row = (box.top - mClip.top) / cTileSize; row <= (box.bottom - 1 - mClip.top) / cTileSize; ++row)
        std::fill_n(mDamagedTiles.begin() + row * mColumns + left, right - left + 1, uint8_t(1));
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
    // The damaged tiles as runs along their rows, runs of the same columns in touching rows as one.
    std::vector<Box> boxes;
    size_t previousRow = 0;
    for (int row = 0; row < mRows; ++row) {
        size_t const thisRow = boxes.size();
        for (int column = 0; column < mColumns; ++column) {
            if (!mDamagedTiles[size_t(row * mColumns + column)])
                continue;
            int end = column;
            while (end < mColumns && mDamagedTiles[size_t(row * mColumns + end)])
                ++end;
            Box const run { column * cTileSize, row * cTileSize, std::min(end * cTileSize, mClip.width()),
                std::min(row * cTileSize + cTileSize, mClip.height()) };
            bool joined = false;
            for (size_t at = previousRow; at < thisRow && !joined; ++at) {
                if (boxes[at].left == run.left && boxes[at].right == run.right && boxes[at].bottom == run.top) {
                    Box const longer { run.left, boxes[at].top, run.right, run.bottom };
                    boxes[at] = {};
                    boxes.push_back(longer);
                    joined = true;
                }
            }
            if (!joined)
                boxes.push_back(run);
            column = end;
        }
        previousRow = thisRow;
    }
    std::erase_if(boxes, [](Box const& box) { return box.empty(); });
    if (boxes.empty())
        return true;
    if (boxes.size() > size_t(cMaxCopies)) {
        Box all;
        for (Box const& box : boxes)
            all = all.united(box);
        boxes = { all };
    }
    std::vector<Box> onScreen;
    for (Box const& box : boxes)
        onScreen.push_back(
            { box.left + mClip.left, box.top + mClip.top, box.right + mClip.left, box.bottom + mClip.top });
    if (!copyFromScreen(onScreen))
        return false;
    for (int row = 0; row < mRows; ++row) {
        for (int column = 0; column < mColumns; ++column) {
            uint8_t& damaged = mDamagedTiles[size_t(row * mColumns + column)];
            if (damaged)
                compareTile(column, row, changed);
            damaged = 0;
        }
    }
    return true;
}

// Compares a tile with the last picture; the changed rows are taken into it.
void ScreenCapture::compareTile(int column, int row, std::function<void(Box const&)> const& changed)
{
    auto const* const screen = reinterpret_cast<uint32_t const*>(mShm.shmaddr);
    int const width = mClip.width();
    Box const tile
        = Box { column * cTileSize, row * cTileSize, column * cTileSize + cTileSize, row * cTileSize + cTileSize }
              .intersected({ 0, 0, width, mClip.height() });
    Box found;
    size_t const span = size_t(tile.width()) * 4;
    for (int y = tile.top; y < tile.bottom; ++y) {
        uint32_t const* source = screen + size_t(y + mClip.top) * size_t(mShmStride) + size_t(mClip.left);
        uint32_t* target = mFrame.data() + size_t(y) * size_t(width);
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

} // namespace vncserver
