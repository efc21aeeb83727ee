#include "domainmodel/authentication/AssignedComputer.h"

#include "domainmodel/StoredForm.h"
#include "domainmodel/authentication/AssignedComputers.h"

#include "rpc/RpcService.h"
#include "service/ServiceRepository.h"

#include <algorithm>

namespace application::dm {

namespace {

using Names = std::vector<std::string>;

} // namespace

bool AssignedComputer::Hierarchy::startWith(Hierarchy const& prefix) const
{
    return prefix.size() <= size() && std::equal(prefix.begin(), prefix.end(), begin());
}

void AssignedComputer::Hierarchy::replace(Hierarchy const& prefix, Hierarchy const& replacement)
{
    erase(begin(), begin() + std::ptrdiff_t(std::min(prefix.size(), size())));
    insert(begin(), replacement.begin(), replacement.end());
}

SmartPtr<AssignedComputer> AssignedComputer::create(
    ComputerIdentity const& computer, AssignedComputers* owner, ::service::ServiceRepository& services)
{
    SmartPtr<AssignedComputer> entry(new AssignedComputer());
    entry->mComputerIdentity = computer;
    if (SmartPtr<::service::RpcService> const rpc = services.instance<::service::RpcService>())
        entry->mAssignedAt = DateTime(rpc->currentServerTime());
    entry->mText3.clear();
    entry->mOwner = owner;
    return entry;
}

AssignedComputer::~AssignedComputer() = default;

void AssignedComputer::updateInThisInAssignedComputers()
{
    checkThread("AssignedComputer::updateInThisInAssignedComputers");
    if (mOwner)
        mOwner->update(SmartPtr<AssignedComputer>(this));
}

void AssignedComputer::addAnIoDevicePolicy(int bits)
{
    checkThread("AssignedComputer::addAnIoDevicePolicy");
    mIoDevicePolicy = std::max(mIoDevicePolicy, 1) | bits;
}

void AssignedComputer::removeAnIoDevicePolicy(int bits)
{
    checkThread("AssignedComputer::removeAnIoDevicePolicy");
    mIoDevicePolicy = std::max(mIoDevicePolicy, 1) & ~bits;
}

void AssignedComputer::setComputerIoDevicePolicy(int add, int remove)
{
    checkThread("AssignedComputer::setComputerIoDevicePolicy");
    mIoDevicePolicy = std::max(std::max(mIoDevicePolicy, 1) & ~remove, 1) | add;
    updateInThisInAssignedComputers();
}

void AssignedComputer::serialize(sl::Message& message) const
{
    checkThread("AssignedComputer::serialize");
    sl::Message::WriteComplexType record(message, "AssignedComputer");
    message.WriteString(getVersion());
    message.WriteString(mComputerIdentity);
    message.WriteString(mText1);
    message.WriteString(mText2);
    Names const names = mHierarchy;
    sl::RpcProperty<Names>::serialize(message, const_cast<Names*>(&names));
    mAssignedAt.serialize(message);
    message.WriteSignedInt(mIoDevicePolicy);
    message.WriteSignedInt(mAccessPolicy);
    message.WriteString(mText3);
    message.WriteString(std::string());
    message.WriteSignedInt(mSessionEndPolicy);
    sl::RpcProperty<std::pair<std::string, std::string>>::serialize(
        message, const_cast<std::pair<std::string, std::string>*>(&mTextPair));
}

AssignedComputer* AssignedComputer::deserialize(sl::Message& message)
{
    checkThread("AssignedComputer::deserialize");
    sl::Message::ReadComplexType record(message);
    std::string versionText;
    message.ReadString(versionText);
    StoredVersion const version(versionText);
    std::string computer;
    message.ReadString(computer);
    mComputerIdentity = ComputerIdentity(computer);
    message.ReadString(mText1);
    message.ReadString(mText2);
    Names names;
    sl::RpcProperty<Names>::deserialize(&names, message);
    mHierarchy.assign(names.begin(), names.end());
    mAssignedAt.deserialize(message);
    message.ReadSignedInt(mIoDevicePolicy);
    message.ReadSignedInt(mAccessPolicy);
    message.ReadString(mText3);
    if (version.atLeast("1.1")) {
        std::string retired;
        message.ReadString(retired);
    }
    if (version.atLeast("1.2"))
        message.ReadSignedInt(mSessionEndPolicy);
    if (version.atLeast("1.3"))
        sl::RpcProperty<std::pair<std::string, std::string>>::deserialize(&mTextPair, message);
    return this;
}

std::string AssignedComputer::asJsonString() const
{
    checkThread("AssignedComputer::asJsonString");
    sl::JsonMessage message;
    serialize(message);
    return message.asCompactString();
}

} // namespace application::dm
