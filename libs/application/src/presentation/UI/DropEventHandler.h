// DropEventHandler: hands files dragged onto a session window to the supporter. A drag is taken
// only during a remote access whose session is open and in sync, and only as "text/uri-list"; a
// drop turns the local paths into the paths this computer's SFTP server shows them under and asks
// the supporter's user object, by the remote call "downloadFrom", to fetch them. Nothing is shown
// to the person either way.
//
// No widget: its owner forwards its own drag-enter and drop events. Main thread (where Qt delivers
// drags and the domain model lives); the remote call answers later and is not waited for.
#pragma once

#include "service/DM_AccessTools.h"

#include "delegate/SmartPtr.h"

#include <QList>
#include <QUrl>

#include <string>
#include <vector>

class QDragEnterEvent;
class QDropEvent;

namespace application::dm {
class InquiryRdModelProjection;
class LoggedOnUser;
} // namespace application::dm

class DropEventHandler : public application::DM_AccessTools {
public:
    DropEventHandler(application::service::DO_Repository* repository,
        SmartPtr<application::dm::InquiryRdModelProjection> const& projection,
        SmartPtr<application::dm::LoggedOnUser> const& user);
    ~DropEventHandler() override;

    // Accepts the proposed action when files can go now and the data is a URL list.
    void dragEnterEvent(QDragEnterEvent* event);
    // Sends the dropped files when they can go now; leaves the event unaccepted.
    void dropEvent(QDropEvent* event);

    // A remote access with an open session in sync.
    bool filetransferMakesSense() const;
    // The local path of every URL, in order, without one trailing "/"; empty for a non-file URL.
    void processDropEvent(std::vector<std::string>* paths, QList<QUrl> const& urls) const;
    // The SFTP path of every local path, in order; empty where the server shows none.
    void convertLocalInFtpPaths(std::vector<std::string>* ftpPaths, std::vector<std::string> const& paths) const;
    // One "downloadFrom" call to the assigned supporter; nothing without one.
    void uploadFilesToSupporter(std::vector<std::string> const& ftpPaths) const;

private:
    SmartPtr<application::dm::InquiryRdModelProjection> mProjection;
    SmartPtr<application::dm::LoggedOnUser> mUser;
};
