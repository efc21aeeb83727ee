/*
 * Registers the two strings of a weak reference as properties, path first, and gives the class the
 * data behaviour.
 */
#include "presentation/WeakReferenceData.h"

#include "Reflection.h"

namespace sl::presentation {

WeakReferenceData::~WeakReferenceData() = default;

void WeakReferenceData::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, cDataBehaviour);
    SL_PROPERTY(type, WeakReferenceData, mResourcePath);
    SL_PROPERTY(type, WeakReferenceData, mType);
}

} // namespace sl::presentation
