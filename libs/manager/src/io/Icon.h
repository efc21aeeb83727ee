// hx::io::Icon: the icon of a file or a program in 16 x 16 and 32 x 32 pixels, each kept as raw
// pixel rows (the form of Bitmap::BitBlt into a byte buffer). On this platform every file and every
// program has the same standard icon, made from two bitmap assets.
//
// Icons are shared through SmartPtr and found again through two process-wide caches, by (name,
// index) and by the CRC-16 of the 32 x 32 pixels. The caches hold no references: an icon leaves
// them in its destructor, when its last holder lets go, or earlier when a look-up finds it let go.
// Any thread; the cache locks are taken in the order types, then CRCs.
#pragma once

#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "mem/MemoryAtomList.h"
#include "threading/Lockable.h"

#include <map>
#include <set>
#include <string>
#include <utility>

namespace hx {
class Bitmap;
}

namespace hx::io {

class Path;

class Icon : public smart_ptr::Obj {
public:
    struct Compare4Hash {
        bool operator()(Icon const* a, Icon const* b) const { return a->crc < b->crc; }
    };
    using TypeCache = std::map<std::pair<std::string, int>, Icon*>;
    using CrcCache = std::set<Icon*, Compare4Hash>;

    Icon() = default;
    Icon(Icon const&) = delete;
    Icon& operator=(Icon const&) = delete;
    ~Icon() override;

    // The icon for the path: the cached standard icon, or a new one.
    static SmartPtr<Icon> Create(Path const& path);
    static SmartPtr<Icon> Create(std::string const& path);
    // The icon of a running program; empty when no process has the id.
    static SmartPtr<Icon> Create(long processId);

    // The size and the pixels of image i in size order (0: 16 x 16, 1: 32 x 32); i < the count.
    Point const& GetIconSize(int i) const;
    mem::MemoryAtomList const& GetIconBmp(int i) const;

    // A new reference to the cached icon of (name, index); an empty pointer when there is none or
    // its last holder has let go (it is never revived).
    static SmartPtr<Icon> Find(std::string const& name, int index);
    // Adds the icon to both caches; false (nothing added) when its key or its CRC is taken.
    static bool Insert(SmartPtr<Icon>& icon);

    std::map<Point, mem::MemoryAtomList> images;
    std::string name;
    int32_t index = 0;
    int32_t crc = 0;

    static threading::CreateLockableType<TypeCache> mCachedIconTypes;
    static threading::CreateLockableType<CrcCache> mCachedIconCrc;
};

// The picture file as a bitmap, or a black bitmap of `size` when it does not load.
SmartPtr<Bitmap> CreateBitmap(std::string const& fileName, Point size);

} // namespace hx::io
