#include "graphic/Bitmap.h"

#include "FullLog.h"
#include "basic_service.h"
#include "graphic/BitmapContext.h"
#include "graphic/BitmapPixels.h"

#include <QImage>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace hx {

std::atomic<int32_t> Bitmap::m_allocatedMemory { 0 };

namespace {

Region const& emptyRegion()
{
    static Region const region;
    return region;
}

Point const& zeroPoint()
{
    static Point const point;
    return point;
}

int32_t bufferBytes(int w, int h)
{
    return int32_t(int64_t(w) * h * 4);
}

} // namespace

Bitmap::Bitmap(int width, int height, bool hasAlpha, unsigned int color)
{
    threading::ScopedLock lock(*this);
    m_hasAlpha = hasAlpha;
    Init(width, height);
    FillRect(Rect { 0, 0, width, height }, hasAlpha ? color : color & 0x00FFFFFFu);
}

Bitmap::Bitmap(int width, int height, bool hasAlpha, bool withQImage)
{
    threading::ScopedLock lock(*this);
    m_hasAlpha = hasAlpha;
    if (withQImage)
        Init_w_QImage(width, height);
    else
        Init(width, height);
}

Bitmap::Bitmap(Point const& size, bool hasAlpha)
{
    threading::ScopedLock lock(*this);
    m_hasAlpha = hasAlpha;
    Init(size.x, size.y);
}

Bitmap::Bitmap(int width, int height, Bitmap const& src)
{
    m_hasAlpha = src.m_hasAlpha;
    Init(width, height);
    SetClipping(src.GetClipping());
    BitBlt(Point {}, src, Region(Rect { 0, 0, src.m_width, src.m_height }), false);
}

Bitmap::~Bitmap()
{
    delete m_context;
    m_context = nullptr;
    releaseBuffer();
}

void Bitmap::releaseBuffer()
{
    if (m_ownsPixels && m_pixels != nullptr) {
        m_allocatedMemory.fetch_sub(bufferBytes(m_width, m_height));
        delete[] m_pixels;
    }
    m_pixels = nullptr;
    m_ownsPixels = false;
    m_image.reset();
}

void Bitmap::Init(int width, int height)
{
    delete m_context;
    m_context = nullptr;
    m_backgroundColor = RGBQUAD::BLACK_C;
    if (!BitmapContext::IsContextManagingPixelBuffer())
        releaseBuffer();

    if (width < 0 || height < 0 || int64_t(width) * height > cMaxPixels) {
        HX_LOG(LogError) << "bitmap size refused: " << width << " x " << height << std::endl;
        width = 0;
        height = 0;
    }
    m_width = width;
    m_height = height;

    if (m_clipStack.empty())
        m_clipStack.push_back(ClipEntry {});
    m_clipStack.resize(1);
    m_clipStack.front().clip.Reset(Rect { 0, 0, width, height });

    if (width == 0 || height == 0)
        return;
    if (!BitmapContext::IsContextManagingPixelBuffer()) {
        m_pixels = new uint32_t[size_t(width) * size_t(height)];
        m_ownsPixels = true;
        m_allocatedMemory.fetch_add(bufferBytes(width, height));
    }
    m_context = BitmapContext::CreateBitmapContext(this);
}

void Bitmap::Init_w_QImage(int width, int height)
{
    auto image = std::make_shared<QImage>();
    if (width > 0 && height > 0 && int64_t(width) * height <= cMaxPixels)
        *image = QImage(width, height, QImage::Format_RGB32);
    if (image->isNull() || image->bytesPerLine() != int64_t(width) * 4) {
        HX_LOG(LogError) << "bitmap image refused: " << width << " x " << height << std::endl;
        Init(0, 0);
        return;
    }
    // The pixels must not move or be shared: bits() detaches now, while we hold the only copy.
    auto* bits = reinterpret_cast<unsigned int*>(image->bits());
    releaseBuffer();
    m_image = std::move(image);
    Init_wo_Context(bits, width, height, m_hasAlpha);
}

void Bitmap::Init_wo_Context(unsigned int* bits, int width, int height, bool hasAlpha)
{
    bool const fromImage = m_image != nullptr && bits == reinterpret_cast<unsigned int const*>(m_image->constBits());
    if (bits != m_pixels) {
        std::shared_ptr<QImage> keep = fromImage ? std::move(m_image) : nullptr;
        releaseBuffer();
        m_image = std::move(keep);
    }
    m_backgroundColor = RGBQUAD::BLACK_C;
    m_pixels = bits;
    m_width = width;
    m_height = height;
    m_hasAlpha = hasAlpha;
    if (!fromImage && bits != nullptr && !m_ownsPixels) {
        // An adopted buffer is freed by this bitmap, so it is counted like one it allocated.
        m_ownsPixels = true;
        m_allocatedMemory.fetch_add(bufferBytes(width, height));
    }
    if (m_clipStack.empty())
        m_clipStack.push_back(ClipEntry { Region(Rect { 0, 0, width, height }), Point {} });
}

Region const& Bitmap::GetClipping() const
{
    return m_clipStack.empty() ? emptyRegion() : m_clipStack.back().clip;
}

Point const& Bitmap::GetOrigin() const
{
    return m_clipStack.empty() ? zeroPoint() : m_clipStack.back().origin;
}

void Bitmap::PushClipping()
{
    if (m_clipStack.empty())
        m_clipStack.push_back(ClipEntry {});
    else
        m_clipStack.push_back(m_clipStack.back());
}

void Bitmap::PopClipping()
{
    if (!m_clipStack.empty())
        m_clipStack.pop_back();
}

void Bitmap::SetClipping(Region const& r)
{
    if (m_clipStack.empty())
        return;
    ClipEntry& entry = m_clipStack.back();
    Point const o = entry.origin;
    Region limited(r);
    limited.AssignIntersect(Region(Rect { Point::wrap(-int64_t(o.x)), Point::wrap(-int64_t(o.y)),
        Point::wrap(int64_t(m_width) - o.x), Point::wrap(int64_t(m_height) - o.y) }));
    entry.clip = limited;
}

void Bitmap::TranslateOrigin(Point const& d)
{
    threading::ScopedLock lock(*this);
    if (!m_clipStack.empty())
        m_clipStack.back().origin = m_clipStack.back().origin + d;
}

void Bitmap::SetOrigin(Point const& p)
{
    threading::ScopedLock lock(*this);
    TranslateOrigin(p - GetOrigin());
}

template <class Fn> void Bitmap::forEachTarget(Rect const& r, Fn&& fn) const
{
    Rect const limit = bounds();
    Point const o = GetOrigin();
    Region const& clip = GetClipping();
    if (clip.NumRects() == 0) {
        Rect const target = pixels::movedWithin(r, o, limit);
        if (!target.IsEmpty())
            fn(target);
        return;
    }
    pixels::forEachBox(clip, [&](Rect const& box) {
        Rect const target = pixels::movedWithin(box.Intersect(r), o, limit);
        if (!target.IsEmpty())
            fn(target);
    });
}

void Bitmap::FillRect(Rect const& r, RGBQUAD color)
{
    uint32_t const value = m_hasAlpha ? color.value : color.value & 0x00FFFFFFu;
    int const w = m_width;
    forEachTarget(r, [&](Rect const& t) {
        if (t.left == 0 && t.right == w) {
            pixels::fill(row(t.top), size_t(t.Height()) * size_t(w), value);
            return;
        }
        for (int y = t.top; y < t.bottom; ++y)
            pixels::fill(row(y) + t.left, size_t(t.Width()), value);
    });
}

void Bitmap::FillTransparentRect(Rect const& r, unsigned char t, unsigned int color)
{
    threading::ScopedLock lock(*this);
    forEachTarget(r, [&](Rect const& target) {
        for (int y = target.top; y < target.bottom; ++y)
            pixels::blendRow(row(y) + target.left, size_t(target.Width()), t, color);
    });
}

void Bitmap::FillTransparentRegion(Region const& r, unsigned char t, unsigned int color)
{
    pixels::forEachBox(r, [&](Rect const& box) { FillTransparentRect(box, t, color); });
}

void Bitmap::ReplaceColor(Rect const& r, unsigned int from, unsigned int to)
{
    threading::ScopedLock lock(*this);
    Rect const target = r.Intersect(bounds());
    for (int y = target.top; y < target.bottom; ++y) {
        uint32_t* p = row(y);
        for (int x = target.left; x < target.right; ++x) {
            if (p[x] == from)
                p[x] = to;
        }
    }
}

void Bitmap::DrawPixelLocked(Point const& p, unsigned int color)
{
    Point const q = p + GetOrigin();
    if (q.x < 0 || q.y < 0 || q.x >= m_width || q.y >= m_height || m_pixels == nullptr)
        return;
    if (!GetClipping().PointInRegion(q))
        return;
    row(q.y)[q.x] = color;
}

void Bitmap::DrawRect(Rect const& r, unsigned int color)
{
    threading::ScopedLock lock(*this);
    for (int64_t x = r.left; x < r.right; ++x) {
        DrawPixelLocked(Point { int32_t(x), r.top }, color);
        DrawPixelLocked(Point { int32_t(x), r.bottom }, color);
    }
    for (int64_t y = r.top; y < r.bottom; ++y) {
        DrawPixelLocked(Point { r.left, int32_t(y) }, color);
        DrawPixelLocked(Point { r.right, int32_t(y) }, color);
    }
}

void Bitmap::DrawLine(Point const& a, Point const& b, unsigned int color)
{
    threading::ScopedLock lock(*this);
    int64_t const adx = std::llabs(int64_t(b.x) - a.x);
    int64_t const ady = std::llabs(int64_t(b.y) - a.y);
    bool const xMajor = ady < adx;
    Point const start = xMajor ? (a.x <= b.x ? a : b) : (a.y <= b.y ? a : b);
    Point const end = (start == a) ? b : a;
    int64_t const dx = int64_t(end.x) - start.x;
    int64_t const dy = int64_t(end.y) - start.y;
    int64_t const xStep = xMajor ? 1 : (dx < 0 ? -1 : 1);
    int64_t const yStep = xMajor ? (dy < 0 ? -1 : 1) : 1;
    int64_t const n = std::max(dx, dy);

    // Distance of a candidate from the ideal line, scaled by its length; 128 bits because
    // both factors may reach 2^32.
    auto error = [&](int64_t cx, int64_t cy) {
        __int128 const e = __int128(dy) * (cx - start.x) - __int128(dx) * (cy - start.y);
        return e < 0 ? -e : e;
    };
    int64_t x = start.x;
    int64_t y = start.y;
    for (int64_t i = 0; i <= n; ++i) {
        DrawPixelLocked(Point { int32_t(x), int32_t(y) }, color);
        int64_t const sx = xMajor ? x + 1 : x;
        int64_t const sy = xMajor ? y : y + 1;
        if (error(x + xStep, y + yStep) < error(sx, sy)) {
            x += xStep;
            y += yStep;
        } else {
            x = sx;
            y = sy;
        }
    }
}

void Bitmap::Invert(Rect const& r, bool invertTransparency, bool swapByteOrder)
{
    if (!invertTransparency && !swapByteOrder)
        return;
    threading::ScopedLock lock(*this);
    Rect const target = r.Intersect(bounds());
    for (int y = target.top; y < target.bottom; ++y) {
        uint32_t* p = row(y) + target.left;
        size_t const n = size_t(target.Width());
        if (swapByteOrder) {
            for (size_t i = 0; i < n; ++i)
                p[i] = __builtin_bswap32(p[i]);
        }
        if (invertTransparency) {
            // After a swap the former transparency is the lowest byte.
            uint32_t const mask = swapByteOrder ? 0x000000FFu : 0xFF000000u;
            for (size_t i = 0; i < n; ++i)
                p[i] ^= mask;
        }
    }
}

void Bitmap::FlipY()
{
    if (pitch() == 0)
        return;
    size_t const bytes = size_t(m_width) * 4;
    std::unique_ptr<uint32_t[]> scratch(new uint32_t[size_t(m_width)]);
    for (int j = 0; j < m_height / 2; ++j) {
        uint32_t* top = row(j);
        uint32_t* bottom = row(m_height - 1 - j);
        std::memcpy(scratch.get(), top, bytes);
        std::memcpy(top, bottom, bytes);
        std::memcpy(bottom, scratch.get(), bytes);
    }
}

Point Bitmap::GetPixelFromAddr(void* address) const
{
    size_t const p = size_t(pitch());
    if (p == 0)
        return Point {};
    size_t const i = (reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m_pixels) + 3) / 4;
    return Point { int32_t(i % p), int32_t(i / p) };
}

std::string Bitmap::toString() const
{
    char text[512];
    std::snprintf(text, size_t(basic_service::set_final_char(text, sizeof text)) + 1,
        "has buffer: %s, size: %s, row offset: %u", m_pixels ? "yes" : "no",
        Point { m_width, m_height }.toString().c_str(), unsigned(pitch()) * 4u);
    return text;
}

} // namespace hx
