#include "tunnel/ByteArray.h"

#include <cassert>
#include <cstring>

namespace tx {

namespace {
constexpr size_t cDumpBytes = 256;
}

bool ByteArray::printable() const
{
    for (size_t i = 0; i < size(); ++i) {
        uint8_t b = (*this)[i];
        if (b >= 32 || b == 9 || b == 10 || b == 13)
            continue;
        if (b == 0 && i + 1 == size())
            continue;
        return false;
    }
    return true;
}

void ByteArray::l_truncate(size_t n)
{
    assert(n <= size());
    erase(begin(), begin() + std::ptrdiff_t(n));
}

std::string toString(ByteArray const& bytes)
{
    std::string text;
    for (uint8_t b : bytes) {
        if (b < 32 || b > 127)
            break;
        text.push_back(char(b));
    }
    return text;
}

std::ostream& operator<<(std::ostream& out, ByteArray const& bytes)
{
    out << "ByteArray [size: " << bytes.size() << "] ";
    size_t shown = std::min(bytes.size(), cDumpBytes);
    for (size_t i = 0; i < shown; ++i) {
        uint8_t b = bytes[i];
        if (b >= 32 && b <= 127)
            out << char(b);
        else if (b == 9)
            out << "<tab>";
        else if (b == 13)
            continue;
        else if (b == 10)
            out << "\n" << std::flush;
        else
            return out << "[BNR...]";
    }
    if (bytes.size() > cDumpBytes)
        out << "...";
    return out;
}

} // namespace tx
