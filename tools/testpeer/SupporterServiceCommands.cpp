// The supporter-side services of the peer's own domain model (PeerModel.h), made by type name as
// the supporter's program would make them:
//   archive-pass <company account name> -> ok <result code>: the company's request list, archive
//       and account found, then one archive pass over them (InquiriesAndArchiveUpdaterService);
//       the pass's result, 0 when every archive copy was made; error <code> when a find failed
//   request-create <company account name> plain|remote -> ok <request identity>: a new request
//       made for the supporter of supporter-publish (none when there is none) by the creation
//       service (CreateAndAddInquiryBySupporterService), without a session or with one for remote
//       access, answered once the company's read models show it; error <code> with the service's
//       failure
//   refresh-start <company account name> -> ok <completion code>: the refresh service
//       (InquiriesRefreshService) of the supporter of supporter-publish, answered with its one
//       completion, which follows its first refresh
//   supporter-rename <display name> -> ok: that supporter's display name changed and announced
// The company's read models (its list and archive found) are made once per company and kept, so
// the services of later commands follow the same set. The services and read models are entered in
// the model's local repository, as the program keeps its own: the model's end shuts them down.
// Words are percent-encoded, in the replies too.
#include "Commands.h"
#include "ModelWork.h"
#include "PeerModel.h"

#include "domainmodel/DomainObject.h"
#include "domainmodel/ServerDO.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/inquiry/CreateAndAddInquiryBySupporterService.h"
#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesAndArchiveUpdaterService.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/InquiriesRefreshService.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/Supporter.h"
#include "service/DO_Repository.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace testpeer {

namespace {

using application::dm::CompanyAccount;
using application::dm::Inquiries;
using application::dm::InquiriesArchive;
using application::dm::InquiriesRdModelProjection;
using application::dm::Supporter;
using Creation = application::dm::CreateAndAddInquiryBySupporterService;
using Refresh = application::dm::InquiriesRefreshService;
using Updater = application::dm::InquiriesAndArchiveUpdaterService;

// What the services are made with, found one after another on the model's thread.
struct CompanyParts {
    SmartPtr<Inquiries> list;
    SmartPtr<InquiriesArchive> archive;
    SmartPtr<CompanyAccount> account;
};
using OnParts = std::function<void(std::shared_ptr<CompanyParts> const&)>;
using OnError = std::function<void(hx::ErrorID)>;

std::optional<std::string> companyName(Words const& arguments, size_t count)
{
    std::optional<std::string> const name = arguments.size() == count ? percentDecode(arguments[0]) : std::nullopt;
    return name && !name->empty() ? name : std::nullopt;
}

// The company's list, its archive and, when `withAccount`, its account, found in this order on the
// model's thread; an entry of another class fails with sl_WrongType.
void findCompanyParts(
    PeerModel* model, std::string const& name, bool withAccount, OnParts const& found, OnError const& failed)
{
    auto const parts = std::make_shared<CompanyParts>();
    auto const key = [name](std::string const& type) {
        return application::dm::Identity(application::dm::ServerDO::createKey(type, name));
    };
    auto const accountFound = [parts, found, failed](SmartPtr<application::dm::DomainObject> const& object) {
        parts->account = hx::smart_ptr::dynamic_pointer_cast<CompanyAccount>(object);
        if (!parts->account)
            return failed(hx::sl_WrongType);
        found(parts);
    };
    auto const archiveFound
        = [model, parts, found, failed, accountFound, withAccount, account = key(CompanyAccount::type())](
              SmartPtr<application::dm::DomainObject> const& object) {
              parts->archive = hx::smart_ptr::dynamic_pointer_cast<InquiriesArchive>(object);
              if (!parts->archive)
                  return failed(hx::sl_WrongType);
              if (!withAccount)
                  return found(parts);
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
}

template <class T> SmartPtr<T> entered(PeerModel* model, SmartPtr<T> const& object)
{
    if (object)
        model->facade().localRepo()->add(object);
    return object;
}

// The company's kept read models, made over its list and archive at the first call; on the
// model's thread.
void withReadModels(PeerModel* model, std::string const& name,
    std::function<void(SmartPtr<InquiriesRdModelProjection> const&)> const& ready, OnError const& failed)
{
    std::string const key = application::dm::ServerDO::createKey(InquiriesRdModelProjection::type(), name);
    if (auto const kept
        = hx::smart_ptr::dynamic_pointer_cast<InquiriesRdModelProjection>(model->facade().localRepo()->find(key)))
        return ready(kept);
    findCompanyParts(
        model, name, false,
        [model, key, ready](std::shared_ptr<CompanyParts> const& parts) {
            ready(entered(model,
                model->facade().createLocal_w_Name<InquiriesRdModelProjection>(key, parts->list, parts->archive)));
        },
        failed);
}

std::string archivePass(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = companyName(arguments, 1);
    if (!name)
        return errorReply(hx::hx_WrongParameter, "usage: archive-pass <company account name>");
    // The pass's result, or (empty text) the error of a find.
    return replyToModelWork(peer,
        [name = *name](PeerModel* model, Answer const& answer) {
            findCompanyParts(
                model, name, true,
                [model, answer, name](std::shared_ptr<CompanyParts> const& parts) {
                    entered(model,
                        model->facade().createLocal_w_Name<Updater>(Updater::type() + "~" + name, parts->list,
                            parts->archive, parts->account, [answer](hx::ErrorID result) {
                                answer->give({ hx::NoError, std::to_string(int(result)) });
                            }));
                },
                [answer](hx::ErrorID error) {
                    answer->give({ error, {} });
                });
        },
        { "no result of the archive pass over " + *name, "the company " + *name + " was not found whole" });
}

std::string createRequest(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = companyName(arguments, 2);
    bool const remote = arguments.size() == 2 && arguments[1] == "remote";
    if (!name || (!remote && arguments[1] != "plain"))
        return errorReply(hx::hx_WrongParameter, "usage: request-create <company account name> plain|remote");
    return replyToModelWork(peer,
        [name = *name, remote](PeerModel* model, Answer const& answer) {
            auto const failed = [answer](hx::ErrorID error) { answer->give({ error, {} }); };
            withReadModels(
                model, name,
                [model, answer, failed, remote, name](SmartPtr<InquiriesRdModelProjection> const& models) {
                    SmartPtr<Creation> const creation = entered(model,
                        model->facade().createLocal_w_Name<Creation>(
                            Creation::type() + "~" + name, models, publishedSupporter(*model)));
                    auto const shown = [answer](SmartPtr<application::dm::DomainObject> const& object) {
                        auto const shownModel
                            = hx::smart_ptr::dynamic_pointer_cast<application::dm::InquiryRdModelProjection>(object);
                        if (!shownModel)
                            return answer->give({ hx::sl_WrongType, {} });
                        answer->give({ hx::NoError, sl::escapeString(shownModel->identity()) });
                    };
                    if (remote)
                        creation->createAndAddInquiryWithRemoteAccess(
                            application::dm::RemoteAccessConfigurationValue::createWithDefaults(), shown, failed);
                    else
                        creation->createAndAddInquiry(shown, failed);
                },
                failed);
        },
        { "no new request of " + *name + " shown", "no new request of " + *name });
}

std::string startRefresh(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const name = companyName(arguments, 1);
    if (!name)
        return errorReply(hx::hx_WrongParameter, "usage: refresh-start <company account name>");
    // The completion, or (empty text) the error of a find.
    return replyToSupporterWork(peer,
        [name = *name](PeerModel* model, SmartPtr<Supporter> const& supporter, Answer const& answer) {
            withReadModels(
                model, name,
                [model, supporter, answer, name](SmartPtr<InquiriesRdModelProjection> const& models) {
                    Refresh::OnSuccess const completed = [answer](hx::ErrorID result) {
                        answer->give({ hx::NoError, std::to_string(int(result)) });
                    };
                    entered(model,
                        model->facade().createLocal_w_Name<Refresh>(
                            Refresh::type() + "~" + name, models, supporter, completed));
                },
                [answer](hx::ErrorID error) {
                    answer->give({ error, {} });
                });
        },
        { "no completion of the refresh for " + *name, "no read models of " + *name });
}

std::string renameSupporter(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const displayName = arguments.size() == 1 ? percentDecode(arguments[0]) : std::nullopt;
    if (!displayName)
        return errorReply(hx::hx_WrongParameter, "usage: supporter-rename <display name>");
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    bool renamed = false;
    peer.model().run([&] {
        SmartPtr<Supporter> const supporter = publishedSupporter(peer.model());
        if (!supporter)
            return;
        supporter->set(*displayName, supporter->accountName(), supporter->email(), supporter->phone(),
            supporter->supporterRole(), supporter->companyAccountIdentity());
        supporter->notifyChange();
        renamed = true;
    });
    if (!renamed)
        return errorReply(hx::sl_WrongState, "no supporter: supporter-publish first");
    return okReply();
}

CommandRegistration const cSupporterServiceCommands({ { "archive-pass", archivePass },
    { "request-create", createRequest }, { "refresh-start", startRefresh }, { "supporter-rename", renameSupporter } });

} // namespace

} // namespace testpeer
