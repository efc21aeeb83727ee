#include "threading/UserToken.h"

#include "threading/LogonSession.h"

namespace hx {

UserToken::UserToken(OSSpecficUserToken* token)
    : mToken(token)
{
}

UserToken::~UserToken()
{
    delete mToken;
}

SmartPtr<UserToken> UserToken::CurrentUser()
{
    return {};
}
SmartPtr<UserToken> UserToken::CredentialUser(char const*, char const*, char const*)
{
    return {};
}
bool UserToken::ImpersonateToken() const
{
    return false;
}
bool UserToken::RevertToSelf()
{
    return false;
}

UserDesktop::UserDesktop(UserDesktop const& other)
    : smart_ptr::Obj(other)
{
}

bool UserDesktop::SelectInputDesktop()
{
    return false;
}
bool UserDesktop::SelectCurrentDesktop()
{
    return false;
}
bool UserDesktop::IsInputDesktopSelected()
{
    return true;
}
void UserDesktop::GetCurrentDesktopName(std::string& name)
{
    name = threading::cDefaultDesktop;
}
void UserDesktop::GetInputDesktopName(std::string& name)
{
    name = threading::cDefaultDesktop;
}
bool UserDesktop::equals(UserDesktop const&) const
{
    return false;
}
int UserDesktop::getSession(long)
{
    return 0;
}

std::string UserDesktop::getDesktop(long)
{
    std::string name;
    GetCurrentDesktopName(name);
    return name;
}

} // namespace hx
