#include "domainmodel/impl/private/ComputerRecordCalls.h"

#include "FullLog.h"
#include "os_abstraction/OS_AbstractionServiceImpl.h"
#include "process/IPC_ServiceServer.h"
#include "rpc/ArgCoding.h"
#include "security/SecurityService.h"
#include "str_utils.h"

namespace application::dm::ComputerRecordCalls {

namespace {

bool isLockCodeCharacter(char c)
{
    return (c >= '0' && c <= '8') || (c >= 'a' && c <= 'y');
}

bool refusedComputerCall(
    uint32_t uid, MayCall const& mayCall, char const* call, ::service::middleware::OnFailure const& onFailure)
{
    if (mayCall(uid))
        return false;
    HX_LOG(LogError) << "[ComputerRecord] refused user " << uid << " the call " << call << std::endl;
    onFailure(hx::hx_AccessDenied);
    return true;
}

} // namespace

bool rootOrConsoleUser(uint32_t uid)
{
    return uid == 0 || ::service::isConsoleUser(uid);
}

bool isLockCode(std::string const& text)
{
    std::string const pattern = cLockCodePattern;
    if (text.size() != pattern.size())
        return false;
    for (size_t at = 0; at < text.size(); ++at) {
        bool const fits = pattern[at] == '~' ? isLockCodeCharacter(text[at]) : text[at] == pattern[at];
        if (!fits)
            return false;
    }
    return true;
}

bool isComputerName(std::string const& name)
{
    if (name.empty() || name.size() > cMaxNameLength)
        return false;
    for (unsigned char const c : name)
        if (c == '~' || c < 0x20 || c == 0x7f)
            return false;
    return true;
}

hx::ErrorID lockCodeOf(Machine const& machine, std::string* code)
{
    std::string const kept = machine.readLockCode();
    if (isLockCode(kept)) {
        *code = kept;
        return hx::NoError;
    }
    std::string const made = std::createSecretUID(cLockCodePattern);
    machine.writeLockCode(made);
    if (machine.readLockCode() != made) {
        HX_LOG(LogError) << "[ComputerRecord] the machine's lock code could not be kept" << std::endl;
        return hx::hx_UnknownOsError;
    }
    *code = made;
    return hx::NoError;
}

PasswordPair answerPair(std::string const& password, PasswordPair const& server)
{
    if (!server.first.empty() && ::service::SecurityService::verifyPswd(server, password))
        return {};
    return ::service::SecurityService::encryptPswd(password);
}

void serve(::service::IPC_ServiceServer& server, Machine const& machine, MayCall const& mayCall)
{
    server.registerCall<std::string>(cComputerRecord,
        [machine, mayCall](uint32_t uid, std::string const& name, ::service::middleware::OnResult const& onResult,
            ::service::middleware::OnFailure const& onFailure) {
            if (refusedComputerCall(uid, mayCall, cComputerRecord, onFailure))
                return;
            if (!name.empty() && !isComputerName(name)) {
                onFailure(hx::hx_WrongParameter);
                return;
            }
            std::string code;
            if (hx::ErrorID const error = lockCodeOf(machine, &code)) {
                onFailure(error);
                return;
            }
            if (!name.empty())
                machine.storeComputerName(name);
            onResult(::service::middleware::encodeArgs(code));
            std::str_wipe(code);
        });
    server.registerCall<std::string, std::string>(cAccessPasswordPair,
        [machine, mayCall](uint32_t uid, std::string const& digest, std::string const& salt,
            ::service::middleware::OnResult const& onResult, ::service::middleware::OnFailure const& onFailure) {
            if (refusedComputerCall(uid, mayCall, cAccessPasswordPair, onFailure))
                return;
            std::string password = machine.accessPassword();
            if (password.empty()) {
                onFailure(hx::hx_DoesNotExists);
                return;
            }
            PasswordPair const answer = answerPair(password, { digest, salt });
            std::str_wipe(password);
            onResult(::service::middleware::encodeArgs(answer.first, answer.second));
        });
}

} // namespace application::dm::ComputerRecordCalls
