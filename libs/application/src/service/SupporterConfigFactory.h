// application::service::SupporterConfigFactory: makes the configuration of a supporter who has
// just logged in: the server's description when the login delivered one whose role set is not
// exactly localAdmin, else the local configuration kept in the person's settings under the
// supporter's logon path. Made for one call and dropped; keeps nothing.
//
// Called on the facade's thread within the caller's call; nothing is posted or locked.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

namespace service {
class SupporterDescriptionValue;
}

namespace application::dm {
class Supporter;
class SupporterConfig;
} // namespace application::dm

namespace application::service {

class DO_Repository;

class SupporterConfigFactory : public hx::smart_ptr::Obj, public hx::SingleThreadPolicy, public hx::delegate::CallBack {
public:
    static SmartPtr<SupporterConfigFactory> create(DO_Repository* repository);
    ~SupporterConfigFactory() override;

    SmartPtr<dm::SupporterConfig> createSupporterConfig(
        SmartPtr<::service::SupporterDescriptionValue> const& description, dm::Supporter const& supporter);

private:
    explicit SupporterConfigFactory(DO_Repository* repository);

    DO_Repository* mRepository;
};

} // namespace application::service
