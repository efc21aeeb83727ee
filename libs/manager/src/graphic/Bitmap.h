// hx::Bitmap: the in-memory picture. A rectangle of 32-bit pixels (hx::RGBQUAD layout: blue,
// green, red, transparency from the low byte up; rows top to bottom without gaps) that the
// desktop painters draw into, the tile codec reads and writes, and cursors, icons and
// placeholder pictures are loaded into. Shared through SmartPtr<hx::Bitmap>.
//
// A stack of clip entries (clip region in logical coordinates, origin) lets nested painters
// narrow the drawable area and move their coordinate system; the last entry is the current one.
// An empty clip region means "no clip region set".
//
// Threads: a bitmap carries its own recursive lock. The operations documented "locks" take it for
// their whole run; the others expect the caller to hold it whenever another thread may use the
// bitmap. Every operation keeps its pixel accesses inside the buffers it touches, whatever the
// rectangles, regions, origins or clip regions it is given.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "graphic/RGBQUAD.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "threading/Lockable.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QImage;

namespace hx {

namespace mem {
class MemoryAtomList;
}

class BitmapContext;

class Bitmap : public virtual smart_ptr::Obj, public virtual threading::Lockable {
public:
    // Larger sizes are refused by Init (the bitmap stays empty): 64 Mi pixels, 256 MiB.
    static constexpr int64_t cMaxPixels = int64_t(1) << 26;

    // Filled with `color`; its top byte is cleared unless hasAlpha.
    Bitmap(int width, int height, bool hasAlpha, unsigned int color);
    // Pixels not filled; withQImage puts them into a QImage (Format_RGB32).
    Bitmap(int width, int height, bool hasAlpha, bool withQImage);
    Bitmap(Point const& size, bool hasAlpha);
    // width x height with src's pixels at the same positions, limited to src's clip region.
    Bitmap(int width, int height, Bitmap const& src);
    // Loads a picture file (LoadFile); whether it loaded shows in m_pixels.
    Bitmap(std::string const& path, int xAlign, int yAlign, bool invertTransparency);
    // A picture with transparency: the red byte of a BMP mask becomes each pixel's top byte.
    Bitmap(std::string const& path, std::string const& maskPath, int xAlign, int yAlign, bool invertTransparency);
    Bitmap(Bitmap const&) = delete;
    Bitmap& operator=(Bitmap const&) = delete;
    ~Bitmap() override;

    // Replaces buffer and context, resets the clip stack to one entry covering the bitmap (its
    // origin stays) and the background colour to black. A size of 0 in either direction, a
    // negative size or one above cMaxPixels leaves the bitmap without a buffer.
    void Init(int width, int height);
    void Init_w_QImage(int width, int height);
    // Takes `bits` (w x h words) as the pixel buffer. Unless it is the QImage's own buffer the
    // bitmap owns it from now on and frees it with delete[].
    void Init_wo_Context(unsigned int* bits, int width, int height, bool hasAlpha);
    bool isQImageManagingPixelBuffer() const { return m_image != nullptr; }
    // The QImage holding the pixels, or null.
    QImage* image() const { return m_image.get(); }

    // Both give shared empty values when the stack is empty.
    Region const& GetClipping() const;
    Point const& GetOrigin() const;
    void PushClipping();
    void PopClipping();
    // Current clip region = r limited to the bitmap's bounds in logical coordinates.
    void SetClipping(Region const& r);
    // Locks.
    void TranslateOrigin(Point const& d);
    // Locks.
    void SetOrigin(Point const& p);

    // Logical r within the clip region, moved by the origin, inside the bitmap.
    void FillRect(Rect const& r, RGBQUAD color);
    // Blends colour over the pixels; t is the colour's transparency (0 paints it, 255 keeps
    // the pixel). Locks.
    void FillTransparentRect(Rect const& r, unsigned char t, unsigned int color);
    void FillTransparentRegion(Region const& r, unsigned char t, unsigned int color);
    // Pixel coordinates; every pixel whose whole word equals `from` becomes `to`. Locks.
    void ReplaceColor(Rect const& r, unsigned int from, unsigned int to);
    // p + origin, when inside the clip region (an empty one draws nothing) and the bitmap.
    void DrawPixelLocked(Point const& p, unsigned int color);
    // Outline on r's edges, the right and bottom lines on the exclusive edges. Locks.
    void DrawRect(Rect const& r, unsigned int color);
    // Both end points included; ties take the step along the major axis. Locks.
    void DrawLine(Point const& a, Point const& b, unsigned int color);
    // Pixel coordinates, clamped to the bitmap. Locks when a flag is set.
    void Invert(Rect const& r, bool invertTransparency, bool swapByteOrder);
    void FlipY();

    // No bounds checks: callers keep the position inside the bitmap.
    unsigned int getPixel(Point p) const { return m_pixels[size_t(p.x) + size_t(pitch()) * size_t(p.y)]; }
    unsigned int getPixel(unsigned int x, unsigned int y) const
    {
        return m_pixels[size_t(x) + size_t(pitch()) * size_t(y)];
    }
    // The pixel at or after a byte address inside the buffer; (0, 0) for an empty bitmap.
    Point GetPixelFromAddr(void* address) const;
    std::string toString() const;

    // Words from one row to the next: the width, or 0 for an empty bitmap.
    int pitch() const { return m_width > 0 && m_height > 0 ? m_width : 0; }
    Rect bounds() const { return pitch() ? Rect { 0, 0, m_width, m_height } : Rect {}; }
    // Start of row y; y inside the bitmap.
    uint32_t* row(int y) const { return m_pixels + size_t(y) * size_t(m_width); }

    // --- copies and alpha operations ---

    // Places region r of src so that r's bounding box's top-left lands at p + origin. Without
    // transparency in src the rows are copied; with it every pixel is blended by src's top byte,
    // read as opacity when alphaIsOpacity is true, else as transparency. Locks.
    void BitBlt(Point const& p, Bitmap const& src, Region const& r, bool alphaIsOpacity);
    // The same placement, moving src's byte at bit srcShift into this bitmap's byte at bit
    // dstShift (dstShift >= srcShift, both 0, 8, 16 or 24; other values change nothing). Locks.
    void BitBlt(Point const& p, Bitmap const& src, Region const& r, int dstShift, int srcShift);
    // Blends rc of src (source coordinates) to rc + p by src's transparency. Locks this, then src.
    void BitBltAlpha(Point const& p, Bitmap const& src, Rect const& rc);
    // Copies rc of src to p + origin, clipped to both bitmaps. Locks.
    void BitBltCopy(Point const& p, Bitmap const& src, Rect const& rc);
    // Copies region r of src to r + p, clipped to both bitmaps. Locks.
    void BitBltCopyRegionEx(Point const& p, Bitmap const& src, Region const& r);
    // This bitmap holds a picture drawn on white, src the same picture drawn on black: derives
    // transparency and true colour into this bitmap. Locks.
    void ExtractAlpha(Point const& p, Bitmap const& src, Region const& r);
    // Pixels whose four bytes lie between lo's and hi's become black with a transparency from
    // their brightness; the bitmap then has transparency. Locks.
    void AddAlphaChannel(Region const& r, unsigned int lo, unsigned int hi);

    // Raw pixel rectangles in a byte buffer: rc's rows top to bottom, each its pixels' bytes as
    // they lie in memory, no header, no padding. rc is in pixel coordinates and must lie inside
    // the bitmap (hx_WrongParameter otherwise); an empty rc moves nothing.
    // Takes rc's pixels from the front of list; sl_DataContentError, with nothing taken, when
    // the list holds fewer bytes. Locks.
    ErrorID BitBlt(Rect const& rc, mem::MemoryAtomList& list);
    // Appends rc's pixels to list. Locks.
    ErrorID BitBlt(mem::MemoryAtomList& list, Rect const& rc) const;

    // --- picture files ---
    // Loaders and savers answer 0, hx_CouldNotOpenFile, hx_CouldNotReadFile, hx_CouldNotWriteFile or
    // hx_WrongFormat (malformed, truncated or too large). A failed load may leave the bitmap sized
    // and partly filled.

    // By the file ending, case-blind: BMP, JPG or JPEG, PNG; anything else is tried as BMP.
    ErrorID LoadFile(std::string const& path, int xAlign, int yAlign, bool invertTransparency);
    // 24- or 32-bit BMP; the bitmap is widened to multiples of xAlign and yAlign. With
    // invertTransparency the file's top byte counts opacity. Locks.
    ErrorID LoadBMPFile(std::string const& path, int xAlign, int yAlign, bool invertTransparency);
    // 32 bits per pixel with transparency, else 24; rows top-down. Locks.
    ErrorID SaveBMPFile(std::string const& path) const;
    // Locks once the file is open.
    ErrorID LoadJPGFile(std::string const& path);
    // Quality 75. Locks.
    ErrorID SaveJPGFile(std::string const& path) const;
    // 8-bit truecolour or indexed PNG without filters or interlacing. Locks while decoding.
    ErrorID LoadPNGFile(std::string const& path);
    ErrorID SaveTrueColorPNGFile(std::string const& path) const;
    // Indexed with the fixed 256-colour palette (RRRGGGBB); with apply the pixels become their
    // palette colours.
    ErrorID SavePalettePNGFile(std::string const& path, bool apply);

    // --- comparison and main colour ---

    // (samples of the winning colour, the winning colour opaque); (0, 0) when nothing was sampled.
    std::pair<unsigned, unsigned> GetMainColor(Region const& r) const;
    // Same size and pixels. first gets the first differing pixel, count (when given) the number
    // of differing pixels; neither is written for different sizes. Locks this bitmap.
    bool Equal(Bitmap const& other, Point& first, unsigned int* count) const;
    // Mean PSNR over the colour channels that differ; 0 for identical pictures. Locks this bitmap.
    float ComputePSNR(Bitmap const& other) const;
    // Spans the differing pixels, right and bottom inclusive; left >= right when none differ.
    // Locks other, then this.
    Rect GetDeltaBoundingRect(Bitmap const& other) const;
    // Pixels of rc in src that equal this bitmap's pixel at p + (x - rc.left, y - rc.top) in their
    // colour become fully transparent there, the others are copied. The caller holds both locks.
    void CopyDelta(Point const& p, Rect const& rc, Bitmap const& src);

    static std::atomic<int32_t> m_allocatedMemory;

    int32_t m_width = 0;
    int32_t m_height = 0;
    RGBQUAD m_backgroundColor;
    bool m_hasAlpha = false;
    uint32_t* m_pixels = nullptr;

private:
    struct ClipEntry {
        Region clip;
        Point origin;
    };

    void releaseBuffer();
    // Calls fn(pixelRect) for logical r within the current clip region, moved by the origin and
    // limited to the bitmap.
    template <class Fn> void forEachTarget(Rect const& r, Fn&& fn) const;

    std::vector<ClipEntry> m_clipStack;
    BitmapContext* m_context = nullptr;
    std::shared_ptr<QImage> m_image;
    // Whether m_pixels was allocated (or adopted) by this bitmap and is counted in m_allocatedMemory.
    bool m_ownsPixels = false;
};

// The fixed palette: index bits RRRGGGBB become the top bits of red, green and blue.
unsigned TrueColorFromSingleColor(unsigned char index);

// Copies rc from one raw buffer to the same place in another; pitches in pixels. No checks.
void CopyRectUnchecked(
    unsigned int* dst, unsigned int* src, unsigned int dstPitch, unsigned int srcPitch, Rect const& rc);

} // namespace hx
