// sl::presentation::WeakReferenceData: names a remote object without holding it: the object's
// resource path and the wire name of its class, so that any process can find the object again,
// test an object against it (IExternizable::isMyself) or subscribe to it. It is itself a remote
// value object (wire name "WeakReference", behaviour 64) so that it travels as a call argument.
// Held through SmartPtr; an empty pointer means no reference. Both strings are set once, right
// after creation (IExternizable::createWeakReference, or reading one from a message), and only
// read afterwards, from any thread.
#pragma once

#include "presentation/IExternizableDecl.h"

#include <string>

namespace sl::presentation {

class WeakReferenceData : public IExternizable {
    SL_REMOTE_REFLECTION(WeakReferenceData, IExternizable)

public:
    WeakReferenceData() = default;
    ~WeakReferenceData() override;

    std::string mResourcePath;
    std::string mType;
};

} // namespace sl::presentation
