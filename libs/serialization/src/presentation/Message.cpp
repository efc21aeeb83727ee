#include "presentation/Message.h"

#include "graphic/Region.h"
#include "presentation/TypeRepository.h"

namespace sl {

Message::Message() = default;

Message::~Message() = default;

void Message::writeRectFields(hx::Rect const& rect)
{
    WriteSignedInt(rect.left);
    WriteSignedInt(rect.top);
    bool empty = rect.IsEmpty();
    WriteUnsignedInt(empty ? 0 : static_cast<unsigned int>(rect.right) - static_cast<unsigned int>(rect.left));
    WriteUnsignedInt(empty ? 0 : static_cast<unsigned int>(rect.bottom) - static_cast<unsigned int>(rect.top));
}

void Message::writePoint(hx::Point const& value, char const* complexName, char const* arrayName)
{
    WriteComplexType complex(*this, complexName);
    WriteArray array(*this, false, arrayName);
    WriteSignedInt(value.x);
    WriteSignedInt(value.y);
}

void Message::writeRect(hx::Rect const& value, char const* complexName, char const* arrayName)
{
    WriteComplexType complex(*this, complexName);
    WriteArray array(*this, false, arrayName);
    writeRectFields(value);
}

void Message::writeRegion(hx::Region const& value, char const* complexName, char const* arrayName)
{
    hx::Rectlist rects;
    value.GetRegionData(rects, true, true, 0);
    WriteComplexType complex(*this, complexName);
    WriteArray array(*this, false, arrayName);
    for (hx::Rect const& rect : rects)
        writeRectFields(rect);
}

namespace {

hx::Rect rectFrom(int left, int top, int width, int height)
{
    return { left, top, hx::Point::wrap(int64_t(left) + width), hx::Point::wrap(int64_t(top) + height) };
}

} // namespace

void Message::readPoint(hx::Point& value)
{
    ReadComplexType complex(*this);
    ReadArray array(*this);
    ReadSignedInt(value.x);
    ReadSignedInt(value.y);
}

void Message::readRect(hx::Rect& value)
{
    ReadComplexType complex(*this);
    ReadArray array(*this);
    // A field that is not there keeps the rectangle's own.
    int fields[4] = { value.left, value.top, value.Width(), value.Height() };
    for (int& field : fields)
        ReadSignedInt(field);
    value = rectFrom(fields[0], fields[1], fields[2], fields[3]);
}

void Message::readRegion(hx::Region& value)
{
    ReadComplexType complex(*this);
    ReadArray array(*this);
    hx::Rectlist rects;
    // Both forms bound the size by the values the message holds.
    if (array.mSize > 0)
        rects.reserve(static_cast<size_t>(array.mSize) / 4);
    for (int32_t i = 0; i + 4 <= array.mSize; i += 4) {
        int fields[4] = {};
        for (int& field : fields)
            ReadSignedInt(field);
        rects.push_back(rectFrom(fields[0], fields[1], fields[2], fields[3]));
    }
    value.SetRectsRgn(rects);
}

void Message::AssignTypeRepository(SmartPtr<TypeRepository> const& repository)
{
    mTypeRepository = repository;
}

} // namespace sl
