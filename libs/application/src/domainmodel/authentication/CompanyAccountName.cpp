#include "domainmodel/authentication/CompanyAccountName.h"

namespace application::dm {

namespace {

char const cAccountKey[] = "CompanyAccountName";

} // namespace

CompanyAccountName::~CompanyAccountName()
{
    disconnect_all();
}

void CompanyAccountName::onCreationDone()
{
    checkThread("CompanyAccountName::onCreationDone");
    ServerDO::onCreationDone();
}

void CompanyAccountName::onShutdownBegin()
{
    checkThread("CompanyAccountName::onShutdownBegin");
    disconnect_all();
    ServerDO::onShutdownBegin();
}

void CompanyAccountName::set(CompanyAccountIdentity const& account)
{
    checkThread("CompanyAccountName::set");
    setPersistantKey(createKey(cAccountKey), account);
}

CompanyAccountIdentity CompanyAccountName::companyAccountIdentity() const
{
    checkThread("CompanyAccountName::companyAccountIdentity");
    return CompanyAccountIdentity(get(createKey(cAccountKey)));
}

} // namespace application::dm
