// InSessionObjects: the objects the in-session page follows beside the model of its request: the
// request's company account, the taxameter of its active session and the user's current resource
// in its session, with the rules on them. Made by the page over its model, on the page's thread,
// and owned by it: each followed object's changes reach the page's handler on that thread, at once
// where the object was emptied, as the page's own bindings did; nothing once stopped.
#pragma once

#include "presentation/UI/RoleViewModel.h"

#include "service/DM_AccessTools.h"

#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"

#include <cstdint>
#include <functional>
#include <memory>

namespace application::dm {
class CompanyAccount;
class CurrentResource;
class Taxameter;
} // namespace application::dm

class InSessionObjects : public hx::delegate::CallBack, public application::DM_AccessTools {
public:
    // One for each object; one not given is not called.
    struct Handlers {
        std::function<void()> companyAccount;
        std::function<void()> taxameter;
        std::function<void()> resource;
    };

    // Reads the request, its session and its user from the model.
    InSessionObjects(std::shared_ptr<RoleViewModel const> model, Handlers handlers);
    ~InSessionObjects() override;
    InSessionObjects(InSessionObjects const&) = delete;
    InSessionObjects& operator=(InSessionObjects const&) = delete;

    // Looks the account up from the request's company name; a failed look-up empties it.
    void followCompanyAccount();
    // Looks the taxameter of the request's session up while its remote access is active; else
    // follows none.
    void followTaxameter();
    // The followed taxameter's seconds while remote access is active; 0 else.
    uint32_t elapsedSeconds() const;
    // With a session: the user's current resource in the request's session, made once; without
    // one: none.
    void followResource(SmartPtr<application::dm::Session> const& session);
    SmartPtr<application::dm::CurrentResource> const& resource() const { return mResource; }
    // While remote access is active, another side presents its screen to this one.
    bool presentedToThisSide() const;
    // No followed object and no look-up answer reaches a handler any more; the account and the
    // taxameter go, the resource stays until this goes.
    void stop();

private:
    void onCompanyAccountChanged();
    void onTaxameterChanged();
    void onResourceChanged();

    std::shared_ptr<RoleViewModel const> mModel;
    Handlers mHandlers;
    // The user the page was made for, whom its resource names.
    SmartPtr<application::dm::LoggedOnUser> mUser;
    SmartPtr<application::dm::CompanyAccount> mCompanyAccount;
    SmartPtr<application::dm::Taxameter> mTaxameter;
    SmartPtr<application::dm::CurrentResource> mResource;
};
