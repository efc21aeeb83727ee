// The owners of a support request: who it is assigned to, was assigned to last, is reserved by,
// and who owned it first, with the rules that move them.
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/user/Supporter.h"

namespace application::dm {

namespace {
char const cAssignedTo[] = "cAssignedTo";
char const cLastAssignedTo[] = "cLastAssignedTo";
char const cReservedBy[] = "cReservedBy";
char const cFormerSupporter[] = "cFormerSupporter";
} // namespace

SmartPtr<OwnerOfInquiryDescription> Inquiry::readOwner(char const* key) const
{
    SmartPtr<OwnerOfInquiryDescription> owner;
    return getAsValue(owner, key);
}

void Inquiry::updateSupporterCache()
{
    mLastAssigned = readOwner(cLastAssignedTo);
    mAssigned = readOwner(cAssignedTo);
    mVeryFirst = readOwner(cFormerSupporter);
    mReserver = readOwner(cReservedBy);
}

void Inquiry::writeOwner(char const* key, SmartPtr<OwnerOfInquiryDescription> const& owner, bool expiring)
{
    std::string const text = owner ? owner->storedText() : std::string();
    if (expiring)
        setExpiringKey(key, text);
    else
        setPersistantKey(key, text);
}

bool Inquiry::isAssignedTo(SmartPtr<Supporter> const& supporter) const
{
    return mAssigned && mAssigned->isSameUser(SmartPtr<User>(supporter));
}

bool Inquiry::isReservedFor(SmartPtr<Supporter> const& supporter) const
{
    return mReserver && mReserver->isSameUser(SmartPtr<User>(supporter));
}

bool Inquiry::isReservedFor(UserIdentity const& identity) const
{
    return mReserver && mReserver->isSameUser(identity);
}

bool Inquiry::isReservedFor(std::string const& accountName) const
{
    return mReserver && mReserver->isSameUser(accountName);
}

bool Inquiry::lostAssignedSupporter() const
{
    return !mAssigned && mReserver && mReserver->isSameUser(mLastAssigned);
}

void Inquiry::overtakeInquiryBySupporter(SmartPtr<Supporter> const& supporter)
{
    if (!supporter)
        return;
    // The owner written for a supporter carries his address as its user identity.
    if (mAssigned && mAssigned->isSameUser(UserIdentity(supporter->getAddr())))
        return;
    reserveForSupporter(OwnerOfInquiryDescription::createBySupporter(supporter));
    SmartPtr<OwnerOfInquiryDescription> const owner = OwnerOfInquiryDescription::createBySupporter(supporter);
    writeOwner(cAssignedTo, owner, true);
    writeOwner(cLastAssignedTo, owner, false);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::updateAssignedSupporter(SmartPtr<Supporter> const& supporter)
{
    if (!supporter)
        return;
    SmartPtr<OwnerOfInquiryDescription> const owner = OwnerOfInquiryDescription::createBySupporter(supporter);
    writeOwner(cReservedBy, owner, false);
    writeOwner(cAssignedTo, mReserver, true);
    writeOwner(cLastAssignedTo, mReserver, false);
    trySetVeryFirstSupporter(owner);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::reserveForSupporter(SmartPtr<Supporter> const& supporter)
{
    if (supporter)
        reserveForSupporter(OwnerOfInquiryDescription::createBySupporter(supporter));
}

void Inquiry::reserveForSupporter(
    std::string const& displayName, std::string const& accountName, CompanyAccountIdentity const& companyAccount)
{
    reserveForSupporter(
        OwnerOfInquiryDescription::createByRegisteredSupporter(displayName, accountName, companyAccount));
}

void Inquiry::reserveForSupporter(SmartPtr<OwnerOfInquiryDescription> const& owner)
{
    if (!owner || (mReserver && mReserver->isSameUser(owner)))
        return;
    unassignSupporter();
    writeOwner(cReservedBy, owner, false);
    trySetVeryFirstSupporter(owner);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::unassignSupporter()
{
    eraseKey(cAssignedTo);
    eraseKey(cLastAssignedTo);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::unreserveSupporter()
{
    unassignSupporter();
    eraseKey(cReservedBy);
    updateSupporterCache();
    writeLastModified();
}

void Inquiry::trySetVeryFirstSupporter(SmartPtr<OwnerOfInquiryDescription> const& owner)
{
    if (!owner || mVeryFirst)
        return;
    writeOwner(cFormerSupporter, owner, false);
    writeLastModified();
}

} // namespace application::dm
