/*
 * Feeds bytes into running CRC-16 and CRC-32 values, the first through a byte-indexed table and
 * the second through zlib.
 */
#include "mem/Crc.h"

#include <zlib.h>

namespace hx {

void Crc16::crc16_update(void const* data, unsigned long n)
{
    auto const* bytes = static_cast<unsigned char const*>(data);
    // Undoes the final complement: a new value of 0 starts from 0xFFFF.
    unsigned r = uint16_t(~mValue);
    for (unsigned long i = 0; i < n; ++i)
        r = (r >> 8) ^ crc16tab[(r ^ bytes[i]) & 0xFF];
    mValue = uint16_t(~r);
}

void Crc16::crc16_update_and_copy(unsigned char* dst, unsigned char const* src, unsigned long n)
{
    unsigned r = uint16_t(~mValue);
    for (unsigned long i = 0; i < n; ++i) {
        unsigned char b = src[i];
        dst[i] = b;
        r = (r >> 8) ^ crc16tab[(r ^ b) & 0xFF];
    }
    mValue = uint16_t(~r);
}

void Crc32::crc32_update(void const* data, unsigned long n)
{
    // crc32_z returns 0 for a null buffer, which would wipe the running value on an empty feed.
    if (n > 0)
        mValue = uint32_t(crc32_z(mValue, static_cast<Bytef const*>(data), n));
}

uint32_t Crc32::crc32_final_big() const
{
    return __builtin_bswap32(mValue);
}

} // namespace hx
