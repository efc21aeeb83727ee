// service::applicationsharing::ColorFilterUrpAdapter: an hx::ColorFilter that travels as a value
// of wire type "ColorFilter": the filter's own byte form (flag byte, then the present offsets and
// factors) inside one byte-array property, "mAdapter". It is the argument of a node's colour-filter
// event and the filter field of a window's property record.
//
// A value owned by one object at a time; no lock. mAdapter means something only while the value is
// written or read: copying an adapter copies the filter, never the buffer.
#pragma once

#include "graphic/ColorFilter.h"
#include "mem/MemoryAtomList.h"
#include "presentation/IProperty.h"

namespace service::applicationsharing {

class ColorFilterUrpAdapter : public sl::IProperty, public hx::ColorFilter {
    SL_VALUE_REFLECTION(ColorFilterUrpAdapter, sl::IProperty)

public:
    // The neutral filter: offsets 0, factors 1.0, both flags clear.
    ColorFilterUrpAdapter();
    explicit ColorFilterUrpAdapter(hx::ColorFilter const& filter);
    ColorFilterUrpAdapter(ColorFilterUrpAdapter const& other);
    ColorFilterUrpAdapter& operator=(ColorFilterUrpAdapter const& other);
    ColorFilterUrpAdapter& operator=(hx::ColorFilter const& filter);
    ~ColorFilterUrpAdapter() override;

    // Fills mAdapter with the filter's byte form, then writes the value.
    void serialize(sl::Message& message) const override;
    // Reads the value, then the filter from mAdapter. A buffer cut shorter than its flag byte
    // announces is logged and leaves the neutral filter.
    sl::ISerializable* deserialize(sl::Message& message) override;

    hx::ColorFilter const& filter() const { return *this; }
    // Filters compare by their values; the byte form says nothing more.
    using hx::ColorFilter::equals;

    mutable hx::mem::MemoryAtomList mAdapter;
};

} // namespace service::applicationsharing
