#include "presentation/UI/DropEventHandler.h"

#include "domainmodel/inquiry/InquiryRdModelProjection.h"
#include "domainmodel/session/Session.h"
#include "domainmodel/user/Supporter.h"
#include "domainmodel/user/User.h"

#include "FullLog.h"
#include "ftp/SFTP_ServerService.h"
#include "service/ServiceRepository.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>

namespace {

char const* const cUriListFormat = "text/uri-list";

} // namespace

DropEventHandler::DropEventHandler(application::service::DO_Repository* repository,
    SmartPtr<application::dm::InquiryRdModelProjection> const& projection,
    SmartPtr<application::dm::LoggedOnUser> const& user)
    : DM_AccessTools(repository)
    , mProjection(projection)
    , mUser(user)
{
}

DropEventHandler::~DropEventHandler() = default;

bool DropEventHandler::filetransferMakesSense() const
{
    if (!mProjection || !mProjection->isWithActiveRemoteAccess())
        return false;
    SmartPtr<application::dm::Session> const session = mProjection->assignedSession();
    return session && session->isOpenAndInSync();
}

void DropEventHandler::dragEnterEvent(QDragEnterEvent* event)
{
    checkThread("DropEventHandler::dragEnterEvent");
    if (filetransferMakesSense() && event->mimeData()->hasFormat(cUriListFormat))
        event->acceptProposedAction();
}

void DropEventHandler::dropEvent(QDropEvent* event)
{
    checkThread("DropEventHandler::dropEvent");
    if (!filetransferMakesSense())
        return;
    std::vector<std::string> paths;
    processDropEvent(&paths, event->mimeData()->urls());
    std::vector<std::string> ftpPaths;
    convertLocalInFtpPaths(&ftpPaths, paths);
    uploadFilesToSupporter(ftpPaths);
}

void DropEventHandler::processDropEvent(std::vector<std::string>* paths, QList<QUrl> const& urls) const
{
    for (QUrl const& url : urls) {
        std::string path = url.toLocalFile().toUtf8().toStdString();
        if (!path.empty() && path.back() == '/')
            path.pop_back();
        paths->push_back(path);
    }
}

void DropEventHandler::convertLocalInFtpPaths(
    std::vector<std::string>* ftpPaths, std::vector<std::string> const& paths) const
{
    SmartPtr<::service::SFTP_ServerService> const sftp = services()->instance<::service::SFTP_ServerService>();
    for (std::string const& path : paths)
        ftpPaths->push_back(sftp ? sftp->convertLocalInFTPPath(path) : std::string());
}

void DropEventHandler::uploadFilesToSupporter(std::vector<std::string> const& ftpPaths) const
{
    SmartPtr<application::dm::Supporter> const supporter = mProjection->assignedSupporter();
    if (!supporter || !mUser)
        return;
    supporter->invoke("downloadFrom", &application::dm::User::downloadFrom, mUser->userIdentity(),
        mProjection->assignedSessionIdentity(), ftpPaths, hx::delegate::signal<void(std::string)>(),
        [](hx::ErrorID error) {
            HX_LOG(LogWarning) << "handing dropped files to the supporter failed: " << error << std::endl;
        });
}
