/*
 * Builds the bit-packed and tag records that the recorder puts into a movie. The tag encoders
 * assemble header and body in the stream's mScratch and append it, which empties it again; they
 * rely on finding it empty. The action encoder gathers class links first and writes them as one
 * tag on request.
 */
#include "recording/flash/SwfRecords.h"

#include "recording/flash/SwfStreamInterface.h"

#include <algorithm>

namespace flash {

// Packs the low `count` bits of the value, highest first, across byte borders. Pushing 5 (binary
// 101) with 3 bits when 6 are used puts 10 into the last two bits of the current byte and 1 into
// the top bit of a new one. Counts above 32 are cut to 32; zero or less adds nothing.
void SwfBitset::PushBits(unsigned value, int count)
{
    count = std::min(count, 32);
    while (count > 0) {
        int const used = int(mBitCount % 8);
        if (used == 0)
            mBytes.push_back(0);
        int const take = std::min(8 - used, count);
        unsigned const bits = (uint64_t(value) >> (count - take)) & ((1u << take) - 1);
        mBytes.back() |= uint8_t(bits << (8 - used - take));
        mBitCount += uint32_t(take);
        count -= take;
    }
}

int RECT::SignedBits(int32_t value)
{
    // The complement makes negative values as short as two's complement allows: -128 becomes 127,
    // seven bits plus the sign bit, so 8. Zero and -1 need 1.
    uint32_t magnitude = uint32_t(value < 0 ? ~value : value);
    int bits = 1;
    while (magnitude != 0) {
        ++bits;
        magnitude >>= 1;
    }
    // The width itself is stored in 5 bits, which hold at most 31.
    return std::min(bits, 31);
}

RECT::RECT(hx::Rect const& rect)
{
    // One width serves all four sides, so the widest decides. For 0, 0, 12800, 9600 it is 15,
    // giving 5 + 4 * 15 = 65 bits in 9 bytes, the last one padded with zeros.
    int const nBits
        = std::max({ SignedBits(rect.left), SignedBits(rect.right), SignedBits(rect.top), SignedBits(rect.bottom) });
    PushBits(unsigned(nBits), 5);
    for (int32_t value : { rect.left, rect.right, rect.top, rect.bottom })
        PushBits(uint32_t(value), nBits);
}

void EncodeFileAttributes(
    SwfStreamInterface& stream, bool hasMetadata, bool actionScript3, bool flag3, bool flag4, bool useNetwork)
{
    // With only actionScript3 and useNetwork set the first byte is 0x09.
    unsigned char const body[4] = { uint8_t((hasMetadata ? 0x10 : 0) | (actionScript3 ? 0x08 : 0) | (flag3 ? 0x04 : 0)
                                        | (flag4 ? 0x02 : 0) | (useNetwork ? 0x01 : 0)),
        0, 0, 0 };
    EncodeTagHeader(stream.mScratch, cTagFileAttributes, sizeof body);
    stream.mScratch.push_back(body, sizeof body);
    stream.AppendContent(stream.mScratch);
}

void EncodeBackgroundColor(SwfStreamInterface& stream, unsigned rgb)
{
    // Red comes first, unlike the little-endian integers: 0x112233 is written as 11 22 33.
    unsigned char const body[3] = { uint8_t(rgb >> 16), uint8_t(rgb >> 8), uint8_t(rgb) };
    EncodeTagHeader(stream.mScratch, cTagSetBackgroundColor, sizeof body);
    stream.mScratch.push_back(body, sizeof body);
    stream.AppendContent(stream.mScratch);
}

void EncodeShowFrame(SwfStreamInterface& stream)
{
    EncodeTagHeader(stream.mScratch, cTagShowFrame, 0);
    stream.AppendContent(stream.mScratch);
}

void EncodeEnd(SwfStreamInterface& stream)
{
    EncodeTagHeader(stream.mScratch, cTagEnd, 0);
    stream.AppendContent(stream.mScratch);
}

void SwfActionEncoder::SwfSymbolClass::AddLink(uint16_t characterId, std::string const& className)
{
    mLinks.push_back(new Link(characterId, className));
}

void SwfActionEncoder::SwfSymbolClass::serialize(hx::mem::MemoryAtomList& list) const
{
    // The body is built apart because the header needs its size. One link with a four-letter name
    // takes 2 + 2 + 4 + 1 = 9 bytes.
    hx::mem::MemoryAtomList body;
    PutUI16(body, uint16_t(mLinks.size()));
    unsigned char const end = 0;
    for (SmartPtr<Link> const& link : mLinks) {
        PutUI16(body, link->mCharacterId);
        body.write(link->mClassName);
        body.push_back(&end, 1);
    }
    EncodeTagHeader(list, cTagSymbolClass, body.size());
    list.push_back(body);
}

SwfActionEncoder::SwfActionEncoder()
{
    // In a SymbolClass tag, id 0 names the class of the main movie rather than a character.
    mSymbolClass.AddLink(0, cDocumentClass);
}

void SwfActionEncoder::LinkByteArray(std::string const& className, unsigned short characterId)
{
    mSymbolClass.AddLink(characterId, className);
}

void SwfActionEncoder::EncodeSymbolLinks(SwfStreamInterface& stream)
{
    // Writes the links added so far and keeps them, so a second call repeats them.
    mSymbolClass.serialize(stream.mScratch);
    stream.AppendContent(stream.mScratch);
}

void SwfActionEncoder::EncodeSetupCommand(SwfStreamInterface& stream)
{
    // The array goes out as it stands, with no tag header put in front here.
    stream.AppendContent(reinterpret_cast<char const*>(mEncodeSetupCommand), int(cEncodeSetupCommandSize));
}

} // namespace flash
