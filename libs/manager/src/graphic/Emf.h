// hx::Emf: one enhanced-metafile picture kept as its raw bytes, loaded from a file or carried in
// the messages of shared-window content, and passed on unchanged. This platform cannot play
// metafiles: the native handle is a placeholder and drawing stretches a fixed "pause" picture
// over the requested area instead of the recorded content.
//
// Shared through SmartPtr<hx::Emf>. No operation takes the picture's own lock; its owners
// serialise access. The one-time load of the pause picture is thread-safe.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <memory>
#include <string>

namespace hx {

class Bitmap;
struct RelativeRectRegion;

namespace configuration {
class PropertyStoreInterface;
}

namespace mem {
class MemoryAtomList;
}

class Emf : public smart_ptr::Obj, public threading::Lockable {
public:
    Emf() = default;
    // Loads the file; a failure leaves the picture empty.
    explicit Emf(std::string const& path);
    ~Emf() override;

    // hx_CouldNotOpenFile, or sl_DataContentError when the file cannot be read whole.
    ErrorID Load(std::string const& path);

    // Wire form: the byte count (4 bytes, little-endian), then the bytes.
    void serialize(mem::MemoryAtomList& list) const;
    // sl_DataContentError, with nothing taken and the picture unchanged, when the list holds fewer
    // bytes than its count announces.
    ErrorID deserialize(mem::MemoryAtomList& list);

    // The native handle for metafile bytes: all bits set on this platform.
    static intptr_t SetEnhMetaFileBits(unsigned long size, void* bytes);

    // Stretches the pause picture over Rect(0, 0, size) moved by target's current origin; without
    // the picture nothing is drawn. The placement, the flag and the settings have no meaning on
    // this platform. Always 0.
    ErrorID BitBlt(Bitmap& target, Point const& size, RelativeRectRegion const& placement, bool flag,
        configuration::PropertyStoreInterface const* settings);
    // An empty rectangle at (0, 0) on this platform.
    Rect GetAbsolutePlacement(
        Point const& size, Point const& boxSize, RelativeRectRegion const& placement, bool flag) const;

    uint8_t const* bytes() const { return mBytes.get(); }
    uint32_t size() const { return mSize; }
    intptr_t handle() const { return mHandle; }

private:
    void clear();

    std::unique_ptr<uint8_t[]> mBytes;
    uint32_t mSize = 0;
    intptr_t mHandle = 0;
};

} // namespace hx
