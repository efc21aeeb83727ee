// Accounts and desktops as the rest of the system asks for them. No account token is ever made
// on this platform (no impersonation), and every desktop is "Default"; the operations exist so
// callers can branch on their answers. Any thread.
#pragma once

#include "delegate/SmartPtr.h"

#include <string>

namespace hx {

// An operating-system account token; none is made on this platform.
struct OSSpecficUserToken { };

class UserToken : public smart_ptr::Obj {
public:
    UserToken() = default;
    // Takes ownership of the token.
    explicit UserToken(OSSpecficUserToken* token);
    ~UserToken() override;

    // Both give an empty reference here.
    static SmartPtr<UserToken> CurrentUser();
    static SmartPtr<UserToken> CredentialUser(char const* user, char const* domain, char const* password);

    bool ImpersonateToken() const;
    bool RevertToSelf();

    OSSpecficUserToken* mToken = nullptr;
};

class UserDesktop : public smart_ptr::Obj {
public:
    UserDesktop() = default;
    // A new object, not a second reference to the same one.
    UserDesktop(UserDesktop const& other);

    static bool SelectInputDesktop();
    static bool SelectCurrentDesktop();
    static bool IsInputDesktopSelected();
    static void GetCurrentDesktopName(std::string& name);
    static void GetInputDesktopName(std::string& name);
    bool equals(UserDesktop const& other) const;
    static int getSession(long processId);
    static std::string getDesktop(long processId);
};

} // namespace hx
