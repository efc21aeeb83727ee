#include "Reflection.h"
#include "presentation/IExternizableDecl.h"

namespace sl {

void IExternizable::reflectionSetup(TypeInfo* type)
{
    type->SetCustomTrait(C_BEHAVIOUR_TRAIT, IS_SYSTEM);
    SL_PROPERTY(type, IExternizable, mInstanceName);
}

} // namespace sl
