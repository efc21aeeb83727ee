#include "applet/KeptSession.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/SessionImpl.h"
#include "domainmodel/session/Taxameter.h"
#include "threading/MainThreadCheck.h"

void KeptSession::clear()
{
    HX_CHECK_MAIN_THREAD("KeptSession::clear");
    mSeen = {};
    mMeterIdentity.clear();
}

void KeptSession::keep(
    application::dm::DO_Shortcuts& objects, SmartPtr<application::dm::InquiryRdModelProjection> const& request)
{
    HX_CHECK_MAIN_THREAD("KeptSession::keep");
    SmartPtr<application::dm::SessionImpl> const session = request
        ? hx::smart_ptr::dynamic_pointer_cast<application::dm::SessionImpl>(request->assignedSession())
        : SmartPtr<application::dm::SessionImpl>();
    if (!session)
        return;
    mSeen.endPage = session->endPage();
    std::string const identity = session->taxameterIdentity();
    if (identity.empty() || identity == mMeterIdentity)
        return;
    mMeterIdentity = identity;
    mSeen.meter = nullptr;
    std::weak_ptr<KeptSession*> const alive = mAlive;
    objects.findDistributed({ application::dm::Identity(identity) },
        [alive, identity](application::dm::DO_Shortcuts::ObjectList const& found) {
            std::shared_ptr<KeptSession*> const keeper = alive.lock();
            if (!keeper || (*keeper)->mMeterIdentity != identity)
                return;
            SmartPtr<application::dm::Taxameter> const meter = found && !found->empty()
                ? hx::smart_ptr::dynamic_pointer_cast<application::dm::Taxameter>(found->front())
                : SmartPtr<application::dm::Taxameter>();
            (*keeper)->mSeen.meter = meter;
            if (!meter)
                (*keeper)->mMeterIdentity.clear();
        });
}
