/*
 * Moves a colour filter through the property serialisation by way of a byte buffer. Writing packs
 * the filter into mAdapter and then lets the base class write the reflected property; reading runs
 * the two steps in the opposite order.
 */
#include "applicationsharing/ColorFilterUrpAdapter.h"

#include "FullLog.h"
#include "Reflection.h"

namespace service::applicationsharing {

namespace {

// Shared by the default constructor and the failed read, so both give the same filter.
hx::ColorFilter const cNeutral(0, 1.0f, 0, 1.0f, 0, 1.0f, 0, 1.0f);

} // namespace

void ColorFilterUrpAdapter::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "ColorFilter");
    // The only property registered here: the filter's fields travel as bytes in this buffer, not
    // as properties of their own.
    SL_PROPERTY(type, ColorFilterUrpAdapter, mAdapter);
}

ColorFilterUrpAdapter::ColorFilterUrpAdapter()
    : hx::ColorFilter(cNeutral)
{
}

ColorFilterUrpAdapter::ColorFilterUrpAdapter(hx::ColorFilter const& filter)
    : hx::ColorFilter(filter)
{
}

ColorFilterUrpAdapter::ColorFilterUrpAdapter(ColorFilterUrpAdapter const& other)
    : sl::IProperty(other)
    , hx::ColorFilter(other)
{
}

ColorFilterUrpAdapter& ColorFilterUrpAdapter::operator=(ColorFilterUrpAdapter const& other)
{
    hx::ColorFilter::operator=(other);
    return *this;
}

ColorFilterUrpAdapter& ColorFilterUrpAdapter::operator=(hx::ColorFilter const& filter)
{
    hx::ColorFilter::operator=(filter);
    return *this;
}

ColorFilterUrpAdapter::~ColorFilterUrpAdapter() = default;

void ColorFilterUrpAdapter::serialize(sl::Message& message) const
{
    // Starts from an empty list, so bytes left by an earlier write or read are not sent again.
    mAdapter = hx::mem::MemoryAtomList();
    hx::ColorFilter::serialize(mAdapter);
    sl::IProperty::serialize(message);
}

sl::ISerializable* ColorFilterUrpAdapter::deserialize(sl::Message& message)
{
    sl::ISerializable* read = sl::IProperty::deserialize(message);
    // Taken before the parse, so the log gives the size as received, whatever the parse does to
    // the list.
    uint32_t const size = mAdapter.size();
    if (!hx::ColorFilter::deserialize(mAdapter)) {
        HX_LOG(LogError) << "a colour filter of " << size << " bytes is cut short; the neutral filter stands in"
                         << std::endl;
        // Replaces the whole filter, so nothing half read stays in it. The caller still gets the
        // object; only the log tells of the failure.
        hx::ColorFilter::operator=(cNeutral);
    }
    return read;
}

} // namespace service::applicationsharing
