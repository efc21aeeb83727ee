#include "clipboard/ClipboardClient.h"

#include "Reflection.h"
#include "presentation/AddressLabel.h"
#include "presentation/TypeRepository.h"
#include "presentation/WeakReferenceData.h"

namespace service {

using block_device::BlockDeviceStreamClient;

void ClipboardClient::reflectionSetup(sl::TypeInfo* type)
{
    type->SetCustomTrait(sl::ISerializable::C_BEHAVIOUR_TRAIT, sl::IS_CLIENT);
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, "UrpClipboardClient");
}

ClipboardClient::ClipboardClient() = default;

ClipboardClient::~ClipboardClient()
{
    disconnect_all();
}

void ClipboardClient::configureTypeRepository(sl::TypeRepository& repository)
{
    repository.SetType({ ClipboardClient::getStaticTypeInfo(), BlockDeviceStreamClient::getStaticTypeInfo(),
        sl::presentation::WeakReferenceData::getStaticTypeInfo() });
}

std::pair<SmartPtr<BlockDeviceStreamClient>, unsigned int> ClipboardClient::createStream(
    std::string const& format, unsigned int contentId)
{
    // Held throughout: a second caller of the same name must find the master this one makes.
    hx::threading::ScopedWriteLock lock(this);
    mLastResult = hx::NoError;
    std::string const name = createHash(format, contentId);
    SmartPtr<BlockDeviceStreamClient> first(new BlockDeviceStreamClient(*this, name));
    unsigned int const id = sl::AddressLabel::CreateTransactionId();
    if (first->isSlave()) {
        block_device::ObjectProxyLCI* proxy = first->getMaster();
        sl::IExternizable* master = proxy ? proxy->getIExternizable() : nullptr;
        if (!master)
            return { first, id };
        uint32_t const state = master->mSubscribtionState.load();
        // A master that lost its home has no stream behind it any more: the peer makes a new one.
        if ((state & (sl::IExternizable::SYNCHRONIZED | sl::IExternizable::SUBSCRIBING)) == 0) {
            master->setSubscribtionState(state, mHomeChannel.load(), false, hx::NoError);
            master->setRootSubscribtion();
            createStreamRequest(id, master->getInstanceName(), format, contentId);
        }
        return { first, id };
    }
    createStreamRequest(id, first->getInstanceName(), format, contentId);
    // The caller gets a slave; the master lives on through the slaves' references to it.
    SmartPtr<BlockDeviceStreamClient> slave(new BlockDeviceStreamClient(*this, name));
    return { slave, id };
}

void ClipboardClient::setDataByReferenceRequest(
    ClipboardFormatList const& formats, unsigned int contentId, Reference const& ref)
{
    unsigned int id;
    {
        hx::threading::ScopedWriteLock lock(this);
        id = mTransactionCounter++;
    }
    setDataByReferenceRequest(id, formats, contentId, ref);
}

} // namespace service
