// The supporter-side services of the peer's own domain model (PeerModel.h), made by type name as
// the supporter's program would make them:
//   archive-pass <company account name> -> ok <result code>: the company's request list, archive
//       and account found, then one archive pass over them (InquiriesAndArchiveUpdaterService);
//       the pass's result, 0 when every archive copy was made; error <code> when a find failed
// Words are percent-encoded, in the replies too.
#include "Awaited.h"
#include "Commands.h"
#include "PeerModel.h"

#include "domainmodel/DomainObject.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "service/DO_Repository.h"

#include <memory>
#include <optional>
#include <string>

namespace testpeer {

namespace {

using application::dm::CompanyAccount;
using application::dm::Inquiries;
using application::dm::InquiriesArchive;
using Updater = application::dm::InquiriesAndArchiveUpdaterService;

// What the pass is made with, found one after another on the model's thread.
struct PassParts {
    SmartPtr<Inquiries> list;
    SmartPtr<InquiriesArchive> archive;
    SmartPtr<CompanyAccount> account;
};

std::string archivePass(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!name || name->empty())
        return errorReply(hx::hx_WrongParameter, "usage: archive-pass <company account name>");
    if (!peer.model().started())
        return errorReply(hx::sl_WrongState, "no model: model-start first");
    auto const answer = std::make_shared<Awaited<hx::ErrorID>>();
    auto const parts = std::make_shared<PassParts>();
    peer.model().run([&] {
        PeerModel* const model = &peer.model();
        auto const failed = [answer](hx::ErrorID error) { answer->give(error); };
        auto const key = [&](std::string const& type) {
            return application::dm::Identity(application::dm::ServerDO::createKey(type, *name));
        };
        auto const run = [model, parts, answer, name] {
            SmartPtr<Updater> const pass = model->facade().createLocal_w_Name<Updater>(Updater::type() + "~" + *name,
                parts->list, parts->archive, parts->account, [answer](hx::ErrorID error) { answer->give(error); });
            model->objects()[Updater::type()] = pass;
        };
        auto const accountFound = [parts, failed, run](SmartPtr<application::dm::DomainObject> const& object) {
            parts->account = hx::smart_ptr::dynamic_pointer_cast<CompanyAccount>(object);
            if (!parts->account)
                return failed(hx::sl_WrongType);
            run();
        };
        auto const archiveFound = [model, parts, failed, accountFound, account = key(CompanyAccount::type())](
                                      SmartPtr<application::dm::DomainObject> const& object) {
            parts->archive = hx::smart_ptr::dynamic_pointer_cast<InquiriesArchive>(object);
            if (!parts->archive)
                return failed(hx::sl_WrongType);
            model->facade().findOnServer(account, accountFound, failed);
        };
        model->facade().findOnServer(
            key(Inquiries::type()),
            [model, parts, failed, archiveFound, archive = key(InquiriesArchive::type())](
                SmartPtr<application::dm::DomainObject> const& object) {
                parts->list = hx::smart_ptr::dynamic_pointer_cast<Inquiries>(object);
                if (!parts->list)
                    return failed(hx::sl_WrongType);
                model->facade().findOnServer(archive, archiveFound, failed);
            },
            failed);
    });
    std::optional<hx::ErrorID> const result = answer->wait();
    if (!result)
        return errorReply(hx::sl_TimeOut, "no result of the archive pass over " + *name);
    return okReply(std::to_string(int(*result)));
}

CommandRegistration const cSupporterServiceCommands({ { "archive-pass", archivePass } });

} // namespace

} // namespace testpeer
