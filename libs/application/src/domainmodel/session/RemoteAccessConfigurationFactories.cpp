/*
 * Builds the settings value of a new session by laying several sources over the defaults. Every
 * factory here goes through made(), which fills one group of fields from the account and a
 * separate group from this process's settings, so neither source overwrites the other. The
 * overload that takes a computer then replaces two of the account's policies, so that step has to
 * come after made() has returned.
 */
#include "domainmodel/Configuration.h"
#include "domainmodel/authentication/AssignedComputer.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include <algorithm>

namespace application::dm {

namespace {

// The account part and the settings part are skipped independently. With an account but no
// settings, for instance, the policies come from the account while mShowTaxameter stays true and
// mUseSessionPassword stays false.
SmartPtr<RemoteAccessConfigurationValue> made(RemoteAccessConfigurationValue::StartedAs startedAs,
    SmartPtr<CompanyAccount> const& account, SmartPtr<Supporter> const& supporter,
    SmartPtr<Configuration> const& settings)
{
    SmartPtr<RemoteAccessConfigurationValue> const value = RemoteAccessConfigurationValue::createWithDefaults();
    value->mStartedAs = startedAs;
    if (account) {
        // Inverted: an account whose hint is switched on gives hidden = false. Without an account
        // the default, true, stands.
        value->mRecordingHidden = !account->getHintGuestOnSessionRecording();
        value->mAutomaticRecordingStart = account->isAutomaticRecordingStart();
        value->mIoDevicePolicy = account->ioDevicePolicy();
        value->mSessionEndPolicy = account->sessionEndPolicy();
        // The supporter's role decides whether the company's keys or this process's settings
        // count; the account reads those settings through its repository.
        if (account->repository() && account->config()) {
            // Skipped when the account lacks a repository or a config: the three flags then stay
            // false and the log path stays empty, and for an empty path SessionImpl creates no
            // LogPaths.
            value->mSessionStartCommentsRequested = account->areSessionStartCommentsRequested(supporter);
            value->mSessionEndCommentsRequested = account->areSessionEndCommentsRequested(supporter);
            value->mFirstGuestEnterCommentsRequested = account->areFirstGuestEnterCommentsRequested(supporter);
            value->mSessionLogPath = account->sessionLogPathForSupporter(supporter);
        }
    }
    if (settings) {
        value->mAskForSupportPermissionByGuest = settings->getAskForSupportPermissionByGuest();
        value->mShowTaxameter = settings->shouldTaxameterBeShown();
        value->mGenerateReport = settings->hasToGeneratedReport();
        value->mAutomaticActivateRKF = settings->getAutomaticActivateRKF();
        value->mCloseSessionIfLastClientHasLeft = settings->closeSessionIfLastClientHasLeft();
        value->mSessionComments = settings->getSessionComments();
        value->mUseSessionPassword = settings->useSessionPassword();
    }
    return value;
}

} // namespace

SmartPtr<RemoteAccessConfigurationValue> RemoteAccessConfigurationValue::createForRemoteAccess(
    SmartPtr<CompanyAccount> const& account, SmartPtr<Supporter> const& supporter,
    SmartPtr<Configuration> const& settings)
{
    return made(cRemoteAccess, account, supporter, settings);
}

SmartPtr<RemoteAccessConfigurationValue> RemoteAccessConfigurationValue::createForRemoteAccess(
    SmartPtr<CompanyAccount> const& account, SmartPtr<Supporter> const& supporter,
    SmartPtr<AssignedComputer> const& computer, SmartPtr<Configuration> const& settings)
{
    SmartPtr<RemoteAccessConfigurationValue> const value = made(cRemoteAccess, account, supporter, settings);
    // Without an entry the result equals that of the overload that takes no computer.
    if (computer) {
        // An unset policy of the entry counts as 1.
        value->mIoDevicePolicy = static_cast<uint32_t>(std::max(computer->mIoDevicePolicy, int32_t(1)));
        // Taken as it stands, without the lower bound used above: 0 stays 0 here, while for the IO
        // policy 0 and -1 both become 1 and 2 stays 2.
        value->mSessionEndPolicy = static_cast<uint32_t>(computer->mSessionEndPolicy);
    }
    return value;
}

SmartPtr<RemoteAccessConfigurationValue> RemoteAccessConfigurationValue::createForPresentation(
    SmartPtr<CompanyAccount> const& account, SmartPtr<Supporter> const& supporter,
    SmartPtr<Configuration> const& settings)
{
    return made(cPresentation, account, supporter, settings);
}

} // namespace application::dm
