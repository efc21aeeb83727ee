// The yes/no confirmations asked before the person leaves or ends a remote-maintenance session or
// a presentation, closes or deletes a support request, or removes a participant. Each call shows a
// new styled dialog (modal with a parent) and forgets it: "Ja" runs onAccept; "Nein", Escape and
// closing the window run nothing. Stateless; main thread only (checked in debug builds).
#pragma once

#include <QWidget>

#include <functional>

class RequestSingleSessionClose {
public:
    // The close helper calls the questions of leaving and of closing a request; ending the whole
    // session, removing a request or a participant are the supporter's, so nothing here calls them.
    static void createAndShowForSessionLeaveToSummaryOfSupportCase(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForSessionLeaveToCloseModuleOfSupportCase(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForSessionLeaveToSummary(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForSessionLeaveToCloseModule(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForSessionClose(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForSessionLeaveToSummary_wActiveFileTransfers(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForOnlyRemoteAccess(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForOnlyPresentation(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForCloseInquiryBySupporter(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForCloseInquiryByClient(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowForRemoveInquiry(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowAskForRemoteAccessWithOpenComments(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowAskForPresentationWithOpenComments(QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowAskForRemoteAccessCloseWithFileTransfers(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowAskForPresentationCloseWithFileTransfers(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowAskForRemoteAccessCloseWithFileTransfersAndComments(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowAskForPresentationCloseWithFileTransfersAndComments(
        QWidget* parent, std::function<void()> const& onAccept);
    static void createAndShowAskKickUserWithFileTransfers(QWidget* parent, std::function<void()> const& onAccept);
};
