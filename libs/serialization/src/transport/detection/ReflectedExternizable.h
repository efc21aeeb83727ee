// sl::ReflectedExternizable: a replicable record whose message form is its reflected properties in
// their registered order, inside one complex value named by its class; the proxy records derive from
// it. Each derived class says which description it is through initTypeInfo. Values: no locks; an
// object must not be written and changed on two threads at once.
#pragma once

#include "presentation/IExternizableDecl.h"

namespace sl {

class ReflectedExternizable : public IExternizable {
public:
    void serialize(Message& message) const override;
    ISerializable* deserialize(Message& message) override;
    // The description of the object's most derived class.
    TypeInfo const* initTypeInfo() const override = 0;
};

} // namespace sl
