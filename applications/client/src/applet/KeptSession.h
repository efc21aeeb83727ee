// KeptSession: what a request's session showed while it ran, for the request's summary. The
// supporter removes the session's meter and then the session; either removal may reach this
// computer before the request's end does, so a state that follows a session keeps the session's
// end page and its meter while the request has them, and builds the summary with what it kept.
//
// Main thread only (checked in debug builds). A meter look-up answered after the keeper is gone,
// or after it turned to another meter, is dropped; a failed one is tried again at the next keep().
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/readmodel/InquiryAbstractValue.h"

#include <memory>
#include <string>

namespace application::dm {
class DO_Shortcuts;
class InquiryRdModelProjection;
} // namespace application::dm

class KeptSession {
public:
    KeptSession() = default;
    KeptSession(KeptSession const&) = delete;
    KeptSession& operator=(KeptSession const&) = delete;

    // Takes the end page of `request`'s session and looks its meter up once; nothing without one.
    void keep(
        application::dm::DO_Shortcuts& objects, SmartPtr<application::dm::InquiryRdModelProjection> const& request);
    // Forgets what was kept, for a new visit.
    void clear();
    application::dm::InquiryAbstractValue::SessionSeen const& seen() const { return mSeen; }

private:
    application::dm::InquiryAbstractValue::SessionSeen mSeen;
    // The meter looked up or held; empty again when its look-up failed.
    std::string mMeterIdentity;
    // Declared last, so destroyed first: a look-up cut off here never writes into members already gone.
    std::shared_ptr<KeptSession*> mAlive = std::make_shared<KeptSession*>(this);
};
