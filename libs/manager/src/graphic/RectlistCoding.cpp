#include "graphic/Rect.h"

#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <vector>

namespace hx {

namespace {

// Bits 0-5 as a signed 6-bit number.
int32_t signed6(unsigned bits)
{
    return (bits & 0x20) ? int32_t(bits & 0x3F) - 64 : int32_t(bits & 0x3F);
}

constexpr size_t cPerBlock = 12;
// Count field of a block that another block follows.
constexpr unsigned cMoreBlocks = 0xD;

void putWord(std::vector<uint8_t>& out, uint16_t word)
{
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
}

bool takeWord(mem::MemoryAtomList& in, uint16_t& word)
{
    uint8_t bytes[2];
    if (!in.pop_front(bytes, 2))
        return false;
    word = uint16_t(bytes[0] | bytes[1] << 8);
    return true;
}

int32_t signed16(uint16_t word)
{
    return int16_t(word);
}

} // namespace

void Rectlist::serialize(mem::MemoryAtomList& buffer) const
{
    Rect previous;
    size_t done = 0;
    std::vector<uint8_t> block;
    do {
        size_t n = std::min(size() - done, cPerBlock);
        bool more = size() - done > n;
        block.assign(2, 0);
        unsigned flags = 0;
        for (size_t k = 0; k < n; ++k) {
            Rect const& r = (*this)[done + k];
            uint16_t code = EncodeDeltaRect(previous, r);
            if (code != 0xFFFF) {
                flags |= 1u << (n - 1 - k);
                putWord(block, code);
            } else {
                for (int32_t v : { r.left, r.top, r.right, r.bottom })
                    putWord(block, uint16_t(v));
            }
            previous = r;
        }
        uint16_t header = uint16_t((more ? cMoreBlocks : unsigned(n)) << 12 | flags);
        block[0] = uint8_t(header);
        block[1] = uint8_t(header >> 8);
        buffer.push_back(block.data(), uint32_t(block.size()));
        done += n;
    } while (done < size());
}

ErrorID Rectlist::deserialize(mem::MemoryAtomList& buffer)
{
    Rect previous;
    for (;;) {
        uint16_t header;
        if (!takeWord(buffer, header))
            return sl_DataContentError;
        bool more = header > 0xCFFF;
        unsigned n = more ? unsigned(cPerBlock) : unsigned(header >> 12);
        for (unsigned k = 0; k < n; ++k) {
            Rect r;
            if (header >> (n - 1 - k) & 1) {
                uint16_t code;
                if (!takeWord(buffer, code))
                    return sl_DataContentError;
                r = DecodeDeltaRect(previous, code);
            } else {
                uint16_t w[4];
                for (uint16_t& word : w) {
                    if (!takeWord(buffer, word))
                        return sl_DataContentError;
                }
                r = { signed16(w[0]), signed16(w[1]), signed16(w[2]), signed16(w[3]) };
            }
            push_back(r);
            previous = r;
        }
        if (!more)
            return NoError;
    }
}

uint16_t Rectlist::EncodeDeltaRect(Rect const& previous, Rect const& current)
{
    constexpr uint16_t cNoDelta = 0xFFFF;
    if (current.top != previous.bottom)
        return cNoDelta;
    int64_t height = 0;
    if (current.left < current.right) {
        height = int64_t(current.bottom) - previous.bottom;
        if (height > 15)
            return cNoDelta;
        height = std::max<int64_t>(height, 0);
    }
    int64_t dLeft = int64_t(previous.left) - current.left;
    int64_t dRight = int64_t(previous.right) - current.right;
    if (dLeft < -31 || dLeft > 31 || dRight < -31 || dRight > 31)
        return cNoDelta;
    return uint16_t((height << 12) | ((dLeft & 0x3F) << 6) | (dRight & 0x3F));
}

Rect Rectlist::DecodeDeltaRect(Rect const& previous, uint16_t code)
{
    return { Point::wrap(int64_t(previous.left) - signed6(code >> 6)), previous.bottom,
        Point::wrap(int64_t(previous.right) - signed6(code)), Point::wrap(int64_t(previous.bottom) + (code >> 12)) };
}

} // namespace hx
