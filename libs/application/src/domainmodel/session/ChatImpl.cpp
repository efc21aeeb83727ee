#include "domainmodel/session/ChatImpl.h"

namespace application::dm {

IdentitiesBase<Identity> ChatImpl::usedServerObjects() const
{
    IdentitiesBase<Identity> used;
    if (mRows)
        used.add(Identity(mRows->getIdentity()));
    if (mCurrentPosting)
        used.add(Identity(mCurrentPosting->getIdentity()));
    return used;
}

} // namespace application::dm
