#include "domainmodel/inquiry/InquiriesDearchiveService.h"

#include "domainmodel/DO_Shortcuts.h"
#include "domainmodel/inquiry/Inquiries.h"

#include "delegate/Task.h"
#include "threading/Post.h"

namespace application::dm {

std::string InquiriesDearchiveService::nameFor(InquiryIdentity const& identity)
{
    std::string name = "Dearchiver~for~";
    name.append(identity);
    return name;
}

InquiriesDearchiveService::~InquiriesDearchiveService()
{
    disconnect_all();
}

void InquiriesDearchiveService::onCreationDone()
{
    checkThread("InquiriesDearchiveService::onCreationDone");
    mSelfHold = this;
    DomainObjectTraits::onCreationDone();
}

void InquiriesDearchiveService::onShutdownBegin()
{
    checkThread("InquiriesDearchiveService::onShutdownBegin");
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

void InquiriesDearchiveService::set(SmartPtr<Inquiries> const& list, SmartPtr<InquiriesArchive> const& archive)
{
    checkThread("InquiriesDearchiveService::set");
    mInquiries = list;
    mInquiriesArchive = archive;
}

void InquiriesDearchiveService::startDearchiving(InquiryIdentity const& identity, OnRestored const& done)
{
    checkThread("InquiriesDearchiveService::startDearchiving");
    mDone = done;
    auto failed = hx::delegate::bind(this, &InquiriesDearchiveService::onFailure);
    SmartPtr<InquiryArchived> const archived
        = mInquiriesArchive ? mInquiriesArchive->archivedInquiry(identity) : SmartPtr<InquiryArchived>();
    if (!archived || !mInquiries || !repository()) {
        hx::threading::post2current(SmartPtr<hx::delegate::Foo_w_ArgsBase>(
            new hx::delegate::FunctionTask([failed] { failed(hx::hx_DoesNotExists); })));
        return;
    }
    repository()->recreateInquiryFromArchive(
        archived, mInquiries, hx::delegate::bind(this, &InquiriesDearchiveService::postSuccess), failed);
}

void InquiriesDearchiveService::postSuccess(SmartPtr<DomainObject> const& inquiry)
{
    OnRestored const done = std::move(mDone);
    mDone = nullptr;
    if (done)
        done(inquiry);
    // May end the service: nothing of it is touched after.
    SmartPtr<InquiriesDearchiveService> const self = std::move(mSelfHold);
}

void InquiriesDearchiveService::onFailure(hx::ErrorID)
{
    // Told as an empty request, so a caller waiting for the restore is not left waiting.
    postSuccess(nullptr);
}

} // namespace application::dm
