#include "unix/MouseCursorBitmap_unix.h"

#include "ErrorID.h"
#include "FullLog.h"
#include "graphic/Assets.h"
#include "graphic/Bitmap.h"
#include "graphic/Rect.h"

namespace service {

MouseCursorBitmap::MouseCursorBitmap()
{
    Init();
}

MouseCursorBitmap::~MouseCursorBitmap() = default;

// Every shape has the one image: the hot spot is its top-left corner.

SmartPtr<hx::Bitmap> MouseCursorBitmap::GetCursor(remote_control::MOUSE_SHAPE_NAME const&) const
{
    return mCursorBitmap;
}

hx::Point MouseCursorBitmap::GetOffset(remote_control::MOUSE_SHAPE_NAME const&) const
{
    return hx::Point {};
}

void MouseCursorBitmap::Init()
{
    SmartPtr<hx::Bitmap> loaded(new hx::Bitmap(0, 0, true, false));
    // Width and height alignment 1, transparency as stored.
    hx::ErrorID const error = loaded->LoadBMPFile(hx::assetFile(cCursorFile), 1, 1, false);
    if (error != hx::NoError) {
        // The cursor is a convenience: the desktop is painted without a visible one rather than
        // not at all.
        HX_LOG(LogError) << " Loading " << cCursorFile << " failed; using empty Bitmap" << std::endl;
        // Fully transparent, so that nothing shows where the cursor is.
        mCursorBitmap = SmartPtr<hx::Bitmap>(new hx::Bitmap(cFallbackSize, cFallbackSize, true, 0xFF000000u));
        return;
    }
    mCursorBitmap = loaded;
}

hx::Point MouseCursorBitmap::GetSize(remote_control::MOUSE_SHAPE_NAME const&) const
{
    return hx::Point { mCursorBitmap->m_width, mCursorBitmap->m_height };
}

hx::Rect MouseCursorBitmap::CalcMouseRect(hx::Point const& pos, remote_control::MOUSE_SHAPE_NAME const& shape) const
{
    hx::Point const size = GetSize(shape);
    hx::Point const end = pos + size;
    return hx::Rect { pos.x, pos.y, end.x, end.y };
}

} // namespace service
