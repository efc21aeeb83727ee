/*
 * Groups similar colours into clouds held in fixed storage, with an ordered map from colour key to
 * cloud and a table from set id to the cloud that now owns it. A pixel or a foreign cloud joins an
 * existing cloud or takes one from the pool; a full map is packed first, which returns clouds to
 * the pool. Merging redirects set ids, so ids handed out earlier still lead to the surviving
 * cloud. Between the begin and end states the set also notes which old slots were merged away, and
 * the end state turns this into a palette update.
 */
#include "bitmap_compression/PixelClouds.h"

#include "FullLog.h"
#include "bitmap_compression/ShiftedColorTable.h"
#include "graphic/Bitmap.h"

#include <algorithm>
#include <limits>

namespace service::bmp_processing {

namespace {

constexpr unsigned cNear = 50;

unsigned referenceDistance(uint32_t a, uint32_t b)
{
    return hx::RGBQUAD::RgbSquareDistance(a, b);
}

} // namespace

// The top byte plays no part, and different RGB values give different keys. For 0x00010203, red 1
// gives 4, green 2 gives 32 and blue 3 gives 17, so the key is 53.
uint32_t ColorKey(uint32_t colour)
{
    return gShiftedColorTable[(colour >> 16) & 0xFF] << 2 | gShiftedColorTable[(colour >> 8) & 0xFF] << 1
        | gShiftedColorTable[colour & 0xFF];
}

// ---- PixelCloud

void PixelCloud::CountTopColor(uint32_t color)
{
    size_t candidate = 0;
    for (size_t i = 0; i < mTopColors.size(); ++i) {
        // An empty pair holds colour 0, so black can match it here and be counted in place, with
        // the same result as a fresh entry.
        if (mTopColors[i].second == color) {
            ++mTopColors[i].first;
            return;
        }
        // The comparison is strict, so the first of equally rare colours gives way: with counts 5,
        // 2, 2, 7 a new colour replaces the second pair and starts at 1. Pairs fill from the
        // front, so nothing follows an empty one.
        if (mTopColors[i].first < mTopColors[candidate].first) {
            candidate = i;
            if (mTopColors[i].first == 0)
                break;
        }
    }
    mTopColors[candidate] = { 1, color };
}

void PixelCloud::Reset(hx::RGBQUAD const& color, bool edge, int setId)
{
    mReferenceColor = color.value;
    mSetIds.assign(1, setId);
    mPaletteColor = TRANSPARENT_STAMP;
    mIsOld = false;
    mSumRed = color.red();
    mSumGreen = color.green();
    mSumBlue = color.blue();
    mSumTop = color.transparency();
    mTopColors = {};
    mTopColors[0] = { 1, color.value };
    mEdgeCount = edge ? 1 : 0;
    mPixelCount = 1;
}

void PixelCloud::AddPixel(hx::RGBQUAD const& color, int edge)
{
    mSumRed += color.red();
    mSumGreen += color.green();
    mSumBlue += color.blue();
    mSumTop += color.transparency();
    mEdgeCount += edge;
    ++mPixelCount;
    CountTopColor(color.value);
}

void PixelCloud::CopyFrom(PixelCloud const& other, int setId)
{
    // Slot and pool flag describe this object's place in its own set, not its pixels. Overwriting
    // them would break the link between mClouds, the pool and the palette index.
    int32_t const slot = mSlot;
    bool const free = mFree;
    *this = other;
    mSlot = slot;
    mFree = free;
    mSetIds.assign(1, setId);
    mPaletteColor = TRANSPARENT_STAMP;
    mRating = NOT_RATED;
}

void PixelCloud::Merge(PixelCloud const& other)
{
    mEdgeCount += other.mEdgeCount;
    mPixelCount += other.mPixelCount;
    mSumRed += other.mSumRed;
    mSumGreen += other.mSumGreen;
    mSumBlue += other.mSumBlue;
    mSumTop += other.mSumTop;
    for (auto const& incoming : other.mTopColors) {
        if (incoming.first <= 0)
            continue;
        int target = -1;
        // An incoming pair must beat the least frequent pair held here. With counts 9, 4, 6, 2 an
        // incoming 5 replaces the 2, while an incoming 2 finds nothing smaller and is dropped.
        int32_t least = incoming.first;
        for (size_t i = 0; i < mTopColors.size(); ++i) {
            if (mTopColors[i].first < least) {
                target = int(i);
                least = mTopColors[i].first;
            }
            if (mTopColors[i].first == 0)
                break;
        }
        if (target >= 0)
            mTopColors[size_t(target)] = incoming;
    }
}

// The colour comes from mPaletteColor; the unnamed argument is not used. Edge count, top colours
// and mSumTop stay, and the count may drop to zero or below, which the set's RemovePixels() tests
// for.
void PixelCloud::RemovePixels(int n, unsigned int)
{
    hx::RGBQUAD const colour(mPaletteColor);
    mSumRed -= n * colour.red();
    mSumGreen -= n * colour.green();
    mSumBlue -= n * colour.blue();
    mPixelCount -= n;
}

bool PixelCloud::AreTwoColorsCovering(int n) const
{
    int32_t first = 0;
    int32_t second = 0;
    for (auto const& top : mTopColors) {
        if (top.first == 0)
            break;
        // A new maximum pushes the old one down to second place: counts 6, 3, 8 end as 8 and 6, so
        // the answer is true for n = 13 and false for n = 14.
        if (top.first > first) {
            second = first;
            first = top.first;
        } else if (top.first > second) {
            second = top.first;
        }
    }
    return first + second > n;
}

int PixelCloud::GetNumberColors() const
{
    return int(std::count_if(mTopColors.begin(), mTopColors.end(), [](auto const& top) { return top.first != 0; }));
}

// ---- SortedPixelClouds

SortedPixelClouds::SortedPixelClouds(int capacity)
    : mCapacity(std::max(capacity, 2))
    , mClouds(size_t(mCapacity))
{
    // The pool, the map and the set table hold pointers into mClouds, so that vector must never be
    // resized after this. In mFreeClouds the entries from mUsedClouds on are the free ones; those
    // before it are out of date.
    mFreeClouds.reserve(mClouds.size());
    for (int32_t slot = 0; slot < mCapacity; ++slot) {
        mClouds[size_t(slot)].mSlot = slot;
        mFreeClouds.push_back(&mClouds[size_t(slot)]);
    }
}

SortedPixelClouds::~SortedPixelClouds() = default;

void SortedPixelClouds::Clear()
{
    for (int32_t slot = 0; slot < mCapacity; ++slot) {
        mFreeClouds[size_t(slot)] = &mClouds[size_t(slot)];
        mClouds[size_t(slot)].mFree = true;
    }
    mUsedClouds = 0;
    mKeyMap.clear();
    mSetTable.clear();
    mNextSetId = 0;
    mLastCloud = nullptr;
    mLastColor = 0;
}

PixelCloud* SortedPixelClouds::cloudOfSet(int setId) const
{
    return setId >= 0 && size_t(setId) < mSetTable.size() ? mSetTable[size_t(setId)] : nullptr;
}

// Returns null when every cloud is in use. The insert methods use the result unchecked, so they
// must pack a full map first.
PixelCloud* SortedPixelClouds::takeFromPool()
{
    if (mUsedClouds >= mCapacity)
        return nullptr;
    PixelCloud* cloud = mFreeClouds[size_t(mUsedClouds++)];
    cloud->mFree = false;
    return cloud;
}

// The flag stops a second return, which would put the same cloud into the pool twice and later
// hand it out for two colours. mLastCloud is dropped so that the shortcut in InsertPixel() cannot
// reach a pooled cloud.
void SortedPixelClouds::giveBack(PixelCloud* cloud)
{
    if (cloud->mFree || mUsedClouds == 0)
        return;
    cloud->mFree = true;
    if (mLastCloud == cloud)
        mLastCloud = nullptr;
    mFreeClouds[size_t(--mUsedClouds)] = cloud;
}

int SortedPixelClouds::newSetId(PixelCloud* owner)
{
    if (mSetTable.size() < size_t(mNextSetId) + 2)
        mSetTable.resize(std::max(mSetTable.size() * 2, size_t(256)), nullptr);
    int const id = mNextSetId++;
    mSetTable[size_t(id)] = owner;
    return id;
}

// mSumTop is left alone because InsertPixel() has already cleared the top byte.
void SortedPixelClouds::addToCloud(PixelCloud& cloud, uint32_t color, int edge)
{
    hx::RGBQUAD const colour(color);
    cloud.mSumRed += colour.red();
    cloud.mSumGreen += colour.green();
    cloud.mSumBlue += colour.blue();
    cloud.mEdgeCount += edge;
    ++cloud.mPixelCount;
    cloud.CountTopColor(color);
}

// The key is computed again from the reference colour, so that colour must not change while the
// cloud is in the map. The pointer test protects an entry that belongs to another cloud.
void SortedPixelClouds::eraseFromMap(PixelCloud const* cloud)
{
    auto const found = mKeyMap.find(ColorKey(cloud->mReferenceColor));
    if (found != mKeyMap.end() && found->second == cloud)
        mKeyMap.erase(found);
}

int SortedPixelClouds::InsertPixel(unsigned int color, int edge)
{
    uint32_t const opaque = color & 0x00FFFFFF;
    if (mLastCloud != nullptr
        && (color == mLastColor || referenceDistance(mLastCloud->mReferenceColor, opaque) < cNear)) {
        addToCloud(*mLastCloud, opaque, edge);
        return mLastCloud->mSetIds.front();
    }
    uint32_t const key = ColorKey(opaque);
    mLastColor = color;
    if (auto const found = FindNearestCloud(color, key); found != mKeyMap.end()) {
        mLastCloud = found->second;
        addToCloud(*mLastCloud, opaque, edge);
        return mLastCloud->mSetIds.front();
    }
    // A count of 1 merges the cheapest pair even above the threshold, so at least one cloud is
    // free afterwards.
    if (mKeyMap.size() >= size_t(mCapacity))
        PackClouds(cPackThreshold, 1);
    PixelCloud* cloud = takeFromPool();
    // Reset() stores mNextSetId before newSetId() registers that same number and moves on;
    // swapping the two calls would give the cloud an id it does not own.
    cloud->Reset(hx::RGBQUAD(opaque), edge != 0, mNextSetId);
    newSetId(cloud);
    // The key cannot be taken: FindNearestCloud() would have returned an exact match, and packing
    // only removes entries.
    mKeyMap.emplace(key, cloud);
    mLastCloud = cloud;
    return cloud->mSetIds.front();
}

SortedPixelClouds::KeyMap::iterator SortedPixelClouds::FindNearestCloud(unsigned int color, unsigned int key)
{
    if (mKeyMap.empty())
        return mKeyMap.end();
    auto start = mKeyMap.begin();
    if (mKeyMap.size() > 3) {
        // Starts at the last key not above the wanted one, so an exact match is the first entry
        // looked at. With keys 10, 20, 30, 40, 50 and key 35 the search covers 30, 40 and 50; with
        // key 5 it covers 10, 20 and 30.
        start = mKeyMap.upper_bound(key);
        if (start != mKeyMap.begin())
            --start;
    }
    uint32_t const opaque = color & 0x00FFFFFF;
    auto best = mKeyMap.end();
    // Starting at the limit means a cloud at distance 50 or more is not accepted; on a tie the
    // earlier key wins.
    unsigned bestDistance = cNear;
    auto it = start;
    for (int looked = 0; looked < 3 && it != mKeyMap.end(); ++looked, ++it) {
        if (it->first == key)
            return it;
        unsigned const d = referenceDistance(it->second->mReferenceColor, opaque);
        if (d < bestDistance) {
            best = it;
            bestDistance = d;
        }
    }
    return best;
}

int SortedPixelClouds::InsertPixelSet(PixelCloud const& cloud)
{
    uint32_t const key = ColorKey(cloud.mReferenceColor);
    // Only an identical key joins here; a merely similar cloud gets its own entry and is left to
    // packing.
    if (auto const found = mKeyMap.find(key); found != mKeyMap.end()) {
        PixelCloud* target = found->second;
        mLastCloud = target;
        // BEGIN_CYCLE empties the id lists, so an old cloud gets a fresh id the first time
        // something is filed into it in the new cycle.
        if (target->mSetIds.empty())
            target->mSetIds.push_back(newSetId(target));
        target->Merge(cloud);
        return target->mSetIds.front();
    }
    // Asks for half the capacity, 126 clouds for a palette of 253, so that the inserts that follow
    // do not each have to pack.
    if (mKeyMap.size() >= size_t(mCapacity))
        PackClouds(cPackThreshold, mCapacity / 2);
    PixelCloud* copy = CopyCloud(cloud);
    mLastCloud = copy;
    mKeyMap.emplace(key, copy);
    return copy->mSetIds.front();
}

PixelCloud* SortedPixelClouds::CopyCloud(PixelCloud const& cloud)
{
    PixelCloud* copy = takeFromPool();
    copy->CopyFrom(cloud, mNextSetId);
    newSetId(copy);
    return copy;
}

void SortedPixelClouds::ReplaceCloud(PixelCloud* absorbed, PixelCloud* survivor)
{
    // Table and id list change together: the table answers cloudOfSet(), and the list lets the
    // next merge move these ids on again.
    for (int32_t id : absorbed->mSetIds) {
        if (id >= 0 && size_t(id) < mSetTable.size())
            mSetTable[size_t(id)] = survivor;
        survivor->mSetIds.push_back(id);
    }
    if (absorbed->mIsOld) {
        if (survivor->mSetIds.empty())
            survivor->mSetIds.push_back(newSetId(survivor));
        // Stores a set id, not a slot, because the survivor may be absorbed later in the same
        // cycle. If slot 7 goes to slot 9 under id 4 and slot 9 then goes to slot 12, id 4 leads
        // to slot 12 and the move becomes 7 to 12.
        if (size_t(absorbed->mSlot) < mReleasedSlots.size())
            mReleasedSlots[size_t(absorbed->mSlot)] = survivor->mSetIds.front();
    }
    // Out of the map too, so that every cloud in use is in the map and the pool runs dry only
    // when the map is full.
    eraseFromMap(absorbed);
    giveBack(absorbed);
    absorbed->mIsOld = false;
    absorbed->mRating = PixelCloud::NOT_RATED;
    absorbed->mEdgeCount = 0;
    // GetNumberPixels() adds up the whole storage, free clouds included, so pixels now counted in
    // the survivor must not remain here.
    absorbed->mPixelCount = 0;
}

void SortedPixelClouds::ReleaseCloud(PixelCloud* cloud)
{
    if (cloud->mFree)
        return;
    eraseFromMap(cloud);
    giveBack(cloud);
}

void SortedPixelClouds::MergeInternalClouds(KeyMap::iterator position, PixelCloud* cloud)
{
    // Merging a cloud into itself would double its counts and then free it. `position` stays valid
    // afterwards, since erasing from a std::map affects only iterators to the erased entry.
    if (position->second == cloud || cloud->mFree)
        return;
    position->second->Merge(*cloud);
    ReplaceCloud(cloud, position->second);
}

void SortedPixelClouds::MergeExternalClouds(KeyMap::iterator position, PixelCloud const* cloud)
{
    position->second->Merge(*cloud);
}

int SortedPixelClouds::packPass(unsigned int threshold, int count)
{
    struct Pair {
        KeyMap::iterator survivor;
        KeyMap::iterator absorbed;
    };
    // Wider than any cost, so that every window offers a pair, even one whose cost wrapped to the
    // largest 32-bit value.
    constexpr uint64_t cNone = std::numeric_limits<uint64_t>::max();
    // The cost is the pixel count of the absorbed cloud times the colour distance, so the cloud
    // with fewer pixels normally gives way. For 10 and 200 pixels at distance 60 the costs are 600
    // and 12000, and the first joins the second.
    auto const cost = [](PixelCloud const* cloud, unsigned d) { return uint32_t(cloud->mPixelCount) * d; };

    std::array<int, 20> histogram {};
    int merged = 0;
    uint64_t best = cNone;
    Pair bestPair {};
    auto l = mKeyMap.begin();
    auto p = std::next(l);
    auto q = std::next(p);
    while (true) {
        bool last = false;
        if (q == mKeyMap.end()) {
            q = p;
            last = true;
        }
        unsigned const d1 = referenceDistance(l->second->mReferenceColor, p->second->mReferenceColor);
        unsigned const d2 = referenceDistance(l->second->mReferenceColor, q->second->mReferenceColor);
        unsigned const lp = cost(l->second, d1);
        unsigned const pl = cost(p->second, d1);
        unsigned const lq = cost(l->second, d2);
        unsigned const ql = cost(q->second, d2);
        if (std::min(lp, pl) < best) {
            best = std::min(lp, pl);
            bestPair = lp < pl ? Pair { p, l } : Pair { l, p };
        }
        if (std::min(lq, ql) < best) {
            best = std::min(lq, ql);
            bestPair = lq < ql ? Pair { q, l } : Pair { l, q };
        }
        if (best <= threshold) {
            PixelCloud* survivor = bestPair.survivor->second;
            PixelCloud* absorbed = bestPair.absorbed->second;
            bool const survivorWasQ = bestPair.survivor == q && q != p;
            survivor->Merge(*absorbed);
            mKeyMap.erase(bestPair.absorbed);
            ReplaceCloud(absorbed, survivor);
            ++merged;
            if (last)
                return merged;
            // Continues from a cloud that still exists. If q absorbed l, its predecessor p has not
            // been compared with what follows and becomes the new l.
            l = survivorWasQ ? std::prev(bestPair.survivor) : bestPair.survivor;
            p = std::next(l);
            if (p == mKeyMap.end())
                return merged;
            q = std::next(p);
            // The remembered pair may point at an erased entry, so it must not outlive a merge.
            best = cNone;
            continue;
        }
        if (count >= 2) {
            unsigned const cheapest = std::min({ lp, pl, lq, ql });
            // Costs are counted in multiples of the threshold, the last bucket taking all from 19
            // times up. At threshold 500 a cost of 1700 lands in bucket 3. PackClouds() raises the
            // threshold to at least 1, which keeps the division valid.
            ++histogram[std::min<unsigned>(cheapest / threshold, 19)];
        }
        if (last)
            break;
        l = p;
        p = q;
        q = std::next(q);
    }

    if (best == cNone || merged >= count)
        return merged;
    if (count < 2) {
        PixelCloud* survivor = bestPair.survivor->second;
        PixelCloud* absorbed = bestPair.absorbed->second;
        survivor->Merge(*absorbed);
        mKeyMap.erase(bestPair.absorbed);
        ReplaceCloud(absorbed, survivor);
        return merged + 1;
    }
    int const remaining = count - merged;
    // Picks the smallest next threshold that should yield enough merges. At threshold 500, with 3
    // merges to go and windows 1, 0, 2 in buckets 1 to 3, the sum reaches 3 at bucket 3 and the
    // next pass uses 2000. Without such a bucket it uses 20 times the threshold.
    uint64_t next = 20ull * threshold;
    int windows = 0;
    for (int k = 1; k <= 18; ++k) {
        windows += histogram[size_t(k)];
        if (windows >= remaining) {
            next = uint64_t(k + 1) * threshold;
            break;
        }
    }
    // The threshold only grows, saturating, so the retries end: once it is the largest value, a
    // pass without a merge finds no pair at all.
    if (threshold == std::numeric_limits<unsigned>::max() && merged == 0)
        return merged;
    PackClouds(unsigned(std::min<uint64_t>(next, std::numeric_limits<unsigned>::max())), remaining);
    return count;
}

void SortedPixelClouds::PackClouds(unsigned int threshold, int count)
{
    if (mKeyMap.size() < 2)
        return;
    packPass(std::max(threshold, 1u), count);
}

void SortedPixelClouds::RemovePixels(int slot, int n, unsigned int color)
{
    if (slot < 0 || slot >= mCapacity)
        return;
    PixelCloud& cloud = mClouds[size_t(slot)];
    if (cloud.mFree)
        return;
    cloud.RemovePixels(n, color);
    if (cloud.mPixelCount <= 0)
        ReleaseCloud(&cloud);
}

void SortedPixelClouds::setPaletteColors()
{
    // The stamps act as markers, so a real colour with such a value is published as
    // STAMP_REPLACEMENT. The reference colour itself stays, as the map key depends on it.
    for (auto& [key, cloud] : mKeyMap) {
        uint32_t const reference = cloud->mReferenceColor;
        cloud->mPaletteColor
            = (reference == TRANSPARENT_STAMP || reference == EMPTY_STAMP) ? STAMP_REPLACEMENT : reference;
    }
}

void SortedPixelClouds::SetState(STATE state)
{
    if (state == BEGIN_CYCLE) {
        mNextSetId = 0;
        mSetTable.clear();
        mReleasedSlots.assign(size_t(mCapacity), -1);
        mUpdate.clear();
        mLastCloud = nullptr;
        for (auto& [key, cloud] : mKeyMap) {
            cloud->mIsOld = true;
            cloud->mSetIds.clear();
            // Only the top colours start again; pixel count and channel sums carry over into the
            // new cycle.
            cloud->mTopColors = {};
        }
        return;
    }
    int const beyond = std::max(int(mKeyMap.size()) - mCapacity, 0);
    // Packing comes before anything is written to mUpdate, since it decides which slots survive.
    // `beyond` is 0 while the map is within capacity, and the call then makes a single pass over
    // cheap pairs.
    PackClouds(cPackThreshold, beyond);
    setPaletteColors();
    for (auto const& [key, cloud] : mKeyMap)
        if (!cloud->mIsOld)
            mUpdate.mRunEntries[uint32_t(cloud->mSlot)] = cloud->mPaletteColor;
    for (size_t slot = 0; slot < mReleasedSlots.size(); ++slot) {
        if (mReleasedSlots[slot] == -1)
            continue;
        // The lookup gives the owner after all merges. The casts need slots that fit a byte, which
        // holds for a palette of 253 clouds.
        if (PixelCloud const* owner = cloudOfSet(mReleasedSlots[slot]))
            mUpdate.mIndexMoves.emplace_back(uint8_t(slot), uint8_t(owner->mSlot));
    }
}

void SortedPixelClouds::UpdateMostPopularColor(bool pack, int count)
{
    if (pack)
        PackClouds(cPackThreshold, count);
    setPaletteColors();
}

unsigned int SortedPixelClouds::GetNumberPixels() const
{
    unsigned int total = 0;
    for (PixelCloud const& cloud : mClouds)
        total += unsigned(cloud.mPixelCount);
    return total;
}

bool SortedPixelClouds::ComparePixelCount(PixelColorCount const (&expected)[255]) const
{
    bool same = true;
    // Slots are compared in storage order, and free ones count too. The colour checked is the
    // reference colour, not the palette colour, and it is skipped where the expected colour is
    // EMPTY_STAMP.
    size_t const slots = std::min(mClouds.size(), std::size(expected));
    for (size_t slot = 0; slot < slots; ++slot) {
        PixelCloud const& cloud = mClouds[slot];
        if (cloud.mPixelCount != expected[slot].mCount) {
            HX_LOG(LogError) << "expected " << expected[slot].mCount << " pixels, found " << cloud.mPixelCount
                             << " instead!" << std::endl;
            same = false;
        }
        if (expected[slot].mColor != EMPTY_STAMP && expected[slot].mColor != cloud.mReferenceColor) {
            HX_LOG(LogError) << "expected color 0x" << std::hex << expected[slot].mColor << ", found color 0x"
                             << cloud.mReferenceColor << std::dec << " instead!" << std::endl;
            same = false;
        }
    }
    return same;
}

void SortedPixelClouds::Paint(hx::Bitmap& bitmap, int columns, hx::Point const& cellSize) const
{
    if (cellSize.y * columns == 0)
        return;
    // Rounds up and uses the capacity, not the clouds in use: 253 clouds in 16 columns give 16
    // rows, and unused cells stay black. Swatches follow key order, so a position does not tell
    // the slot.
    int const rows = (mCapacity + columns - 1) / columns;
    bitmap.FillRect(hx::Rect { 0, 0, columns * cellSize.x, rows * cellSize.y }, hx::RGBQUAD(hx::RGBQUAD::BLACK_C));
    int cell = 0;
    for (auto const& [key, cloud] : mKeyMap) {
        int const x = (cell % columns) * cellSize.x;
        int const y = (cell / columns) * cellSize.y;
        bitmap.FillRect(
            hx::Rect { x, y, x + cellSize.x, y + cellSize.y }, hx::RGBQUAD(cloud->mPaletteColor & 0x00FFFFFF));
        ++cell;
    }
}

// ---- MainColor, MegaJpegCloud

void MainColor::AddMainColor(unsigned int color, int pixels)
{
    if (auto const found = mColors.find(color); found != mColors.end()) {
        found->second += pixels;
        return;
    }
    // Trimming happens before the insert, so a newcomer with few pixels is not removed at once:
    // eight colours shrink to the four with most pixels, and the new one makes five. A known
    // colour never triggers it.
    if (mColors.size() >= cCapacity)
        while (mColors.size() > cTrimmedSize)
            mColors.erase(std::min_element(
                mColors.begin(), mColors.end(), [](auto const& a, auto const& b) { return a.second < b.second; }));
    mColors.emplace(color, pixels);
}

MegaJpegCloud::MegaJpegCloud(SortedPixelClouds::KeyMap::const_iterator position)
{
    AddCloud(position);
}

void MegaJpegCloud::AddCloud(SortedPixelClouds::KeyMap::const_iterator position)
{
    add(*position->second);
    // The iterator is valid only until its map entry is erased, for example by packing. The sums
    // are taken now and do not follow later changes to the cloud.
    mClouds.push_back(position);
}

void MegaJpegCloud::add(PixelCloud const& cloud)
{
    mSumRed += cloud.mSumRed;
    mSumBlue += cloud.mSumBlue;
    mSumGreen += cloud.mSumGreen;
    mSumTop += cloud.mSumTop;
    mPixelCount += cloud.mPixelCount;
    mEdgeCount += cloud.mEdgeCount;
    // Avoids a division by zero and leaves the previous mean in place. Otherwise the mean is
    // truncated per channel: a red sum of 503 over 4 pixels gives 125.
    if (mPixelCount == 0)
        return;
    auto const channel = [this](int32_t sum) { return uint32_t(sum / mPixelCount) & 0xFF; };
    mMeanColor = channel(mSumTop) << 24 | channel(mSumRed) << 16 | channel(mSumGreen) << 8 | channel(mSumBlue);
}

} // namespace service::bmp_processing
