// The supporter's company account, made as the supporter's program makes it for a team's
// administrator:
//   company-make <e-mail> <password> -> ok <account identity> <company account name identity>: the
//       peer's own model logs in with that account and the company-account factory finds or makes
//       the account of the login's company, with the company's name and e-mail address as the
//       login gave them, and its public number (the name identity); error <code> with the login's
//       or the factory's failure
// The account is kept among the model's objects until the model's end. Words are percent-encoded,
// in the replies too.
#include "Commands.h"
#include "ModelWork.h"
#include "PeerModel.h"

#include "domainmodel/DomainObject.h"
#include "domainmodel/authentication/Authentication.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "service/DO_Repository.h"
#include "transport/Url.h"

#include <optional>
#include <string>

namespace testpeer {

namespace {

using application::dm::Authentication;
using application::dm::CompanyAccount;

std::string makeCompany(PeerLink& peer, Words const& arguments)
{
    std::optional<std::string> const mail = arguments.size() == 2 ? percentDecode(arguments[0]) : std::nullopt;
    std::optional<std::string> const password = arguments.size() == 2 ? percentDecode(arguments[1]) : std::nullopt;
    if (!mail || mail->empty() || !password)
        return errorReply(hx::hx_WrongParameter, "usage: company-make <e-mail> <password>");
    return replyToModelWork(peer,
        [mail = *mail, password = *password](PeerModel* model, Answer const& answer) {
            auto const made = [model, answer](SmartPtr<application::dm::DomainObject> const& object) {
                SmartPtr<CompanyAccount> const account = hx::smart_ptr::dynamic_pointer_cast<CompanyAccount>(object);
                if (!account)
                    return answer->give({ hx::sl_WrongType, {} });
                model->objects()["company " + account->getIdentity()] = account;
                answer->give({ hx::NoError,
                    sl::escapeString(account->getIdentity()) + " "
                        + sl::escapeString(account->companyAccountNameIdentity()) });
            };
            auto const failed = [answer](hx::ErrorID error) { answer->give({ error, {} }); };
            model->facade().instance<Authentication>()->login_wAccount(
                mail, password, [model, made, failed](hx::ErrorID error) {
                    if (error != hx::NoError)
                        return failed(error);
                    SmartPtr<Authentication> const login = model->facade().instance<Authentication>();
                    model->facade().createOrFindCompanyAccountForTeamAdmin(
                        login->companyProperties(), login->companyIdentity(), made, failed);
                });
        },
        { "no company account made for " + *mail, "no company account for " + *mail });
}

CommandRegistration const cCompanyAccountCommands({ { "company-make", makeCompany } });

} // namespace

} // namespace testpeer
