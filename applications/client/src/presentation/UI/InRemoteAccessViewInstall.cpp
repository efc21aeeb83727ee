// The in-session page's share of the supporter's "installRemoteHost": the person's yes or no, then
// the download and setup with a progress dialog whose abort fails the supporter's call.
#include "presentation/UI/InRemoteAccessView.h"

#include "UiTools.h"
#include "domainmodel/computer/InstallRemoteHostService.h"
#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/user/Supporter.h"
#include "presentation/UI/ProgressDialogs.h"
#include "presentation/UI/TVXbasicDialog.h"
#include "service/DO_Repository.h"
#include "threading/MainThreadCheck.h"

#include "str_utils.h"

#include <QCoreApplication>

#include <algorithm>

void InRemoteAccessView::hookCallbackToLoggedOnUser()
{
    if (!mLoggedOnUser)
        return;
    std::weak_ptr<InRemoteAccessView*> const alive = mAlive;
    mLoggedOnUser->hookAskForAllowInstall([alive](application::dm::LoggedOnUser::Answer const& answer) {
        if (auto const page = alive.lock())
            (*page)->askForAllowInstallRemoteHostEvent(answer);
    });
    mLoggedOnUser->hookStartDownloadAndInstallRH([alive](application::dm::CompanyAccountNameIdentity const& identity,
                                                     OnInstalled const& onSuccess, OnFailure const& onFailure) {
        if (auto const page = alive.lock())
            (*page)->startDownloadAndInstallRH(identity, onSuccess, onFailure);
    });
}

void InRemoteAccessView::askForAllowInstallRemoteHostEvent(application::dm::LoggedOnUser::Answer const& answer)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::askForAllowInstallRemoteHostEvent");
    TVXbasicDialog::showYesNoDialog(
        this, QCoreApplication::translate("QObject", "Installation des Rezevi-Zara"), labelForQuestionBySupporter(),
        QCoreApplication::translate("QObject", "%1 möchte auf diesem Rechner einen Rezevi-Zara installieren.")
            .arg(supporterName()),
        [answer] { answer(application::dm::User::UserAnswer(0)); },
        [answer] { answer(application::dm::User::UserAnswer(1)); });
}

QString InRemoteAccessView::labelForQuestionBySupporter() const
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::labelForQuestionBySupporter");
    SmartPtr<application::dm::Supporter> const supporter = mModel->supporter();
    QString const email = supporter ? QString::fromStdString(supporter->email()) : QString();
    return tools::isEmailAddress(email) ? email : TVXbasicDialog::pixmapLabel(3);
}

QString InRemoteAccessView::supporterName() const
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::supporterName");
    SmartPtr<application::dm::Supporter> const supporter = mModel->supporter();
    std::string const name = supporter ? supporter->displayName() : std::string();
    if (name.empty())
        return QCoreApplication::translate("QObject", "Ihr Supporter:");
    std::string escaped;
    return QString::fromStdString(std::makeStringXMLConform(escaped, name));
}

std::vector<std::string> InRemoteAccessView::setupArgumentsFor(std::string const& companyId)
{
    // The ID comes from the supporter's call and lands in an administrator's command line.
    bool const digits = !companyId.empty()
        && std::all_of(companyId.begin(), companyId.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (!digits)
        return {};
    return { "/CompanyAccountId=F" + companyId, "/InSessionInstall" };
}

void InRemoteAccessView::startDownloadAndInstallRH(application::dm::CompanyAccountNameIdentity const& identity,
    OnInstalled const& onSuccess, OnFailure const& onFailure)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::startDownloadAndInstallRH");
    std::vector<std::string> const arguments = setupArgumentsFor(identity.name());
    if (arguments.empty()) {
        onFailure(hx::vorna_InvalidParameter);
        return;
    }
    std::shared_ptr<DownloadAndInstallRH> const progress = DownloadAndInstallRH::create();
    SmartPtr<application::dm::InstallRemoteHostService> const service
        = mModel->objects()->createLocalSingleton<application::dm::InstallRemoteHostService>(
            application::dm::InstallRemoteHostService::OnProgress([progress](int value) { progress->newValue(value); }),
            arguments);
    if (!service) {
        onFailure(hx::hx_DoesNotExists);
        return;
    }
    mDownloadAndInstallRH = progress;
    service->setStopProgressCallback([progress] { progress->stop(); });
    service->start(onSuccess, onFailure);
    std::weak_ptr<InRemoteAccessView*> const alive = mAlive;
    progress->show([alive, service] {
        if (auto const page = alive.lock())
            (*page)->cancelDownload(service);
    });
}

void InRemoteAccessView::cancelDownload(SmartPtr<application::dm::InstallRemoteHostService> const& service)
{
    HX_CHECK_MAIN_THREAD("InRemoteAccessView::cancelDownload");
    service->cancelDownload();
}
