// application::dm::SupporterConfig: a supporter's account name, contact data and role, from one of
// two places. SupporterConfigCloud holds what the server sent with the login and ignores writes;
// it never reports a change, since a new login makes a new configuration. SupporterConfigLocal
// reads and writes the person's settings ("SupporterEmail", "UserAlias", "SupporterPhoneNumber")
// and reports every change of the settings as its own; it is the local admin (role 1).
//
// Made by the supporter-configuration factory at a login, held by the supporter. Lives on the
// thread that made it (the main thread); no lock.
#pragma once

#include "delegate/CallBack.h"
#include "delegate/Observable.h"
#include "delegate/SmartPtr.h"
#include "policies/CallPolicy.h"

#include <cstdint>
#include <string>

namespace service {
class SupporterDescriptionValue;
}

namespace application::dm {

class Configuration;
class DO_Shortcuts;

class SupporterConfig : public hx::smart_ptr::Obj,
                        public hx::SingleThreadPolicy,
                        public hx::delegate::Observable,
                        public hx::delegate::CallBack {
public:
    ~SupporterConfig() override;

    // The account (login) name.
    virtual std::string accountName() const = 0;
    virtual std::string email() const = 0;
    // The display name.
    virtual std::string name() const = 0;
    virtual std::string phone() const = 0;
    // The setters change the store behind the configuration, not the object.
    virtual void email(std::string const& value) const = 0;
    virtual void name(std::string const& value) const = 0;
    virtual void phone(std::string const& value) const = 0;
    // service::SupporterRole bits.
    virtual int32_t authRole() const = 0;
    virtual bool isLocalAdmin() const = 0;
};

class SupporterConfigCloud : public SupporterConfig {
public:
    explicit SupporterConfigCloud(SmartPtr<::service::SupporterDescriptionValue> const& description);
    ~SupporterConfigCloud() override;

    // The e-mail address is the account name of such an account.
    std::string accountName() const override { return email(); }
    std::string email() const override;
    std::string name() const override;
    std::string phone() const override;
    void email(std::string const&) const override { }
    void name(std::string const&) const override { }
    void phone(std::string const&) const override { }
    int32_t authRole() const override;
    bool isLocalAdmin() const override { return false; }

private:
    SmartPtr<::service::SupporterDescriptionValue> mDescription;
};

class SupporterConfigLocal : public SupporterConfig {
public:
    // Follows the settings' changes from now on and has them notify once at once.
    SupporterConfigLocal(DO_Shortcuts& repository, std::string const& accountName);
    ~SupporterConfigLocal() override;

    SmartPtr<Configuration> config() const;
    std::string accountName() const override { return mAccountName; }
    std::string email() const override;
    std::string name() const override;
    std::string phone() const override;
    void email(std::string const& value) const override;
    void name(std::string const& value) const override;
    void phone(std::string const& value) const override;
    int32_t authRole() const override;
    bool isLocalAdmin() const override { return true; }

private:
    void onConfigurationChanged();

    DO_Shortcuts& mRepository;
    std::string mAccountName;
};

} // namespace application::dm
