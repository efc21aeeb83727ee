// service::MouseCursorBitmap: the process-wide cursor image that a desktop painting layer blends
// into its bitmap, and the rectangle it invalidates when the cursor moves or changes shape. This
// platform keeps one image, "assets/StandardMouseCursor.bmp", for every shape, with the hot spot at
// (0, 0); each pixel's fourth byte is its transparency (0 shows the cursor, 255 the desktop).
//
// Created on first use through the singleton (which loads the image) and read-only afterwards:
// every query runs on any thread without a lock. A missing or unreadable file is logged once, at
// creation, and a 32 by 32 image stands in.
#pragma once

#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "policies/Singleton.h"
#include "remote_control/InputActions.h"

namespace hx {
class Bitmap;
} // namespace hx

namespace service {

class MouseCursorBitmap : public hx::ISingleton<MouseCursorBitmap> {
public:
    static constexpr char const* cCursorFile = "assets/StandardMouseCursor.bmp";
    static constexpr int cFallbackSize = 32;

    MouseCursorBitmap();
    ~MouseCursorBitmap() override;

    void Init();
    SmartPtr<hx::Bitmap> GetCursor(remote_control::MOUSE_SHAPE_NAME const& shape) const;
    hx::Point GetOffset(remote_control::MOUSE_SHAPE_NAME const& shape) const;
    // Width and height of the image.
    hx::Point GetSize(remote_control::MOUSE_SHAPE_NAME const& shape) const;
    // The image's area with its top-left corner at pos.
    hx::Rect CalcMouseRect(hx::Point const& pos, remote_control::MOUSE_SHAPE_NAME const& shape) const;

private:
    SmartPtr<hx::Bitmap> mCursorBitmap;
};

} // namespace service
