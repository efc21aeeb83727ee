// Colour clouds: a PixelCloud gathers pixels of nearly the same colour (count, channel sums, edge
// pixels, the four exact colours seen most often). A SortedPixelClouds set keeps a fixed storage of
// clouds, finds the cloud for a colour through a map keyed by the interleaved colour key of the
// cloud's first pixel, and packs itself by merging the cheapest neighbours when it runs full.
//
// Two uses: per tile (16 clouds) the classifier sorts a tile's pixels; as the adaptive palette of a
// layered bitmap (253 clouds) a cloud's slot is its global palette index and palette tiles count
// their pixels into it. The adaptive palette works in cycles (SetState):
//   0 begin: every cloud in the map becomes old; set ids restart at 0;
//   1 end: clouds are packed, palette colours set, and the cycle's new clouds (run entries) and
//     merged-away old slots (index moves) written into mUpdate.
// A cloud is either in the pool (free) or in the map; it never is in the pool twice, and packing
// always ends. A set belongs to the thread that owns its layered bitmap; nothing here locks.
// Keys come from gShiftedColorTable, which holds its values from program load on.
#pragma once

#include "bitmap_compression/ColorStamps.h"
#include "bitmap_compression/PaletteUpdate.h"
#include "delegate/SmartPtr.h"
#include "graphic/RGBQUAD.h"

#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <vector>

namespace hx {
class Bitmap;
struct Point;
} // namespace hx

namespace service::bmp_processing {

// The classifier's record of one pixel of the tile being classified.
struct PixelDescription {
    uint32_t mColor = 0;
    int32_t mEdgeWeight = 0;
    int32_t mSetId = 0;
    bool mIsEdge = false;
};

// One palette index's colour (EMPTY_STAMP until filled) and pixel count.
struct PixelColorCount {
    uint32_t mColor = EMPTY_STAMP;
    int32_t mCount = 0;
};

// The interleaved key: bit 4i+2 is bit i of red, 4i+1 of green, 4i of blue.
uint32_t ColorKey(uint32_t colour);

class PixelCloud {
public:
    enum SegmentationProperties : int32_t {
        NOT_RATED = -1,
        TRUE_COLOR_LAYER = 1,
        PALETTE_LAYER = 2,
        BOTH_LAYERS = 4,
    };

    // Exactly one pixel; slot, tile index and rating stay.
    void Reset(hx::RGBQUAD const& color, bool edge, int setId);
    void AddPixel(hx::RGBQUAD const& color, int edge);
    // Every field but the slot, then one set id, no palette colour and no rating.
    void CopyFrom(PixelCloud const& other, int setId);
    // Adds the other's counts and sums; its top colours replace this cloud's least frequent ones.
    void Merge(PixelCloud const& other);
    // Takes n pixels of the palette colour out of the sums and the count.
    void RemovePixels(int n, unsigned int color);
    // The two largest top-colour counts add up to more than n.
    bool AreTwoColorsCovering(int n) const;
    int GetNumberColors() const;
    // Counts an exact colour among the top colours: a new one takes the first empty pair or
    // replaces the least frequent.
    void CountTopColor(uint32_t color);

    int32_t mEdgeCount = 0;
    int32_t mPixelCount = 0;
    std::vector<int32_t> mSetIds;
    int32_t mTileIndex = 0;
    int32_t mSlot = 0;
    bool mIsOld = false;
    uint32_t mPaletteColor = TRANSPARENT_STAMP;
    uint32_t mReferenceColor = 0;
    int32_t mSumRed = 0;
    int32_t mSumGreen = 0;
    int32_t mSumBlue = 0;
    int32_t mSumTop = 0;
    std::array<std::pair<int32_t, uint32_t>, 4> mTopColors {};
    SegmentationProperties mRating = NOT_RATED;

private:
    friend class SortedPixelClouds;
    // Whether the cloud sits in its set's pool; guards against giving it back twice.
    bool mFree = true;
};

class SortedPixelClouds : public hx::smart_ptr::Obj {
public:
    using KeyMap = std::map<uint32_t, PixelCloud*>;
    enum STATE : int32_t { BEGIN_CYCLE = 0, END_CYCLE = 1 };

    static constexpr int cTileCapacity = 16;
    static constexpr int cPaletteCapacity = 253;
    static constexpr unsigned cPackThreshold = 500;

    explicit SortedPixelClouds(int capacity);
    SortedPixelClouds(SortedPixelClouds const&) = delete;
    SortedPixelClouds& operator=(SortedPixelClouds const&) = delete;
    ~SortedPixelClouds() override;

    // Files one pixel (its top byte dropped) and returns the set id of the cloud that took it.
    int InsertPixel(unsigned int color, int edge);
    // Files a cloud of another set and returns the set id its pixels are now known under.
    int InsertPixelSet(PixelCloud const& cloud);
    // The cloud for a colour among the three at or after the key, nearer than 50; else the end.
    KeyMap::iterator FindNearestCloud(unsigned int color, unsigned int key);
    // Merges neighbours in key order, cheapest first, until `count` clouds are gone; count 0 or 1
    // merges every pair of cost at most `threshold` met in one pass, 1 at least one pair.
    void PackClouds(unsigned int threshold, int count);
    // The set ids of a merged-away cloud go to its survivor; the cloud returns to the pool.
    void ReplaceCloud(PixelCloud* absorbed, PixelCloud* survivor);
    // Takes the cloud out of the map and back into the pool; a free cloud is left alone.
    void ReleaseCloud(PixelCloud* cloud);
    // A pool cloud as a copy of `cloud` under a new set id.
    PixelCloud* CopyCloud(PixelCloud const& cloud);
    void MergeInternalClouds(KeyMap::iterator position, PixelCloud* cloud);
    void MergeExternalClouds(KeyMap::iterator position, PixelCloud const* cloud);
    // A palette tile gives back n pixels of a slot; a cloud left without pixels is released. A slot
    // outside the storage or already free is ignored.
    void RemovePixels(int slot, int n, unsigned int color);
    void SetState(STATE state);
    void UpdateMostPopularColor(bool pack, int count);
    unsigned int GetNumberPixels() const;
    // Logs each slot whose count or colour differs from a tiles' summary; true when none does.
    bool ComparePixelCount(PixelColorCount const (&expected)[255]) const;
    // The clouds as swatches of their palette colours, `columns` to a row.
    void Paint(hx::Bitmap& bitmap, int columns, hx::Point const& cellSize) const;
    bool checkConsistency() const { return true; }

    // Empties the set: every cloud back in the pool in slot order, set ids from 0.
    void Clear();
    // The cloud that owns a set id, or null.
    PixelCloud* cloudOfSet(int setId) const;

    int32_t mCapacity;
    std::vector<PixelCloud> mClouds;
    std::vector<PixelCloud*> mFreeClouds;
    int32_t mUsedClouds = 0;
    KeyMap mKeyMap;
    std::vector<PixelCloud*> mSetTable;
    int32_t mNextSetId = 0;
    uint32_t mLastColor = 0;
    PixelCloud* mLastCloud = nullptr;
    PaletteUpdate mUpdate;
    std::vector<int32_t> mReleasedSlots;

private:
    PixelCloud* takeFromPool();
    void giveBack(PixelCloud* cloud);
    int newSetId(PixelCloud* owner);
    void addToCloud(PixelCloud& cloud, uint32_t color, int edge);
    // Erases the map entry of a cloud (only if it is that cloud's).
    void eraseFromMap(PixelCloud const* cloud);
    // One packing pass; answers the merges done.
    int packPass(unsigned int threshold, int count);
    void setPaletteColors();
};

// The dominant colours of recent tiles, kept by the classifier across tiles.
class MainColor {
public:
    static constexpr size_t cCapacity = 8;
    static constexpr size_t cTrimmedSize = 4;

    void AddMainColor(unsigned int color, int pixels);

    std::map<uint32_t, int32_t> mColors;
};

// Clouds headed together for the true-colour layer, with their mean colour.
class MegaJpegCloud {
public:
    explicit MegaJpegCloud(SortedPixelClouds::KeyMap::const_iterator position);
    void AddCloud(SortedPixelClouds::KeyMap::const_iterator position);

    int32_t mSumRed = 0;
    int32_t mSumBlue = 0;
    int32_t mSumGreen = 0;
    int32_t mSumTop = 0;
    int32_t mPixelCount = 0;
    int32_t mEdgeCount = 0;
    uint32_t mMeanColor = 0;
    std::vector<SortedPixelClouds::KeyMap::const_iterator> mClouds;

private:
    void add(PixelCloud const& cloud);
};

} // namespace service::bmp_processing
