#include "presentation/UI/RequestSingleSessionClose.h"

#include "presentation/UI/TVXbasicDialog.h"
#include "threading/MainThreadCheck.h"

#include <QObject>

namespace {

void askBeforeClosing(
    QWidget* parent, char const* title, int kind, char const* text, std::function<void()> const& onAccept)
{
    TVXbasicDialog::showYesNoDialog(parent, QObject::tr(title), TVXbasicDialog::pixmapLabel(kind), QObject::tr(text),
        onAccept, std::function<void()>());
}

} // namespace

void RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCase(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCase");
    askBeforeClosing(parent, "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
        "anzeigen?",
        onAccept);
}

void RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCase(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCase");
    askBeforeClosing(parent, "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre Supportanfrage schließen und das Riduve-Rozav "
        "schließen?",
        onAccept);
}

void RequestSingleSessionClose::createAndShowForSessionLeaveToSummary(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForSessionLeaveToSummary");
    askBeforeClosing(parent, "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?", onAccept);
}

void RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule");
    askBeforeClosing(parent, "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen und das Riduve-Rozav schließen?", onAccept);
}

void RequestSingleSessionClose::createAndShowForSessionClose(QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForSessionClose");
    askBeforeClosing(parent, "Fernwartung beenden", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung wirklich beenden?", onAccept);
}

void RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD(
        "RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers");
    askBeforeClosing(parent, "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
        "anzeigen?<br/>Es sind noch Dateiübertragungen aktiv!",
        onAccept);
}

void RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD(
        "RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers");
    askBeforeClosing(parent, "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und das Riduve-Rozav "
        "schließen?<br/>Es sind noch Dateiübertragungen aktiv!",
        onAccept);
}

void RequestSingleSessionClose::createAndShowForSessionLeaveToSummary_wActiveFileTransfers(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForSessionLeaveToSummary_wActiveFileTransfers");
    askBeforeClosing(parent, "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?<br/>Es sind noch Dateiübertragungen "
        "aktiv!",
        onAccept);
}

void RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers");
    askBeforeClosing(parent, "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen und das Riduve-Rozav schließen?<br/>Es sind noch Dateiübertragungen "
        "aktiv!",
        onAccept);
}

void RequestSingleSessionClose::createAndShowForOnlyRemoteAccess(QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForOnlyRemoteAccess");
    askBeforeClosing(parent, "Fernwartung beenden", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung wirklich beenden?", onAccept);
}

void RequestSingleSessionClose::createAndShowForOnlyPresentation(QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForOnlyPresentation");
    askBeforeClosing(parent, "Präsentation beenden", TVXbasicDialog::question,
        "Wollen Sie die Präsentation wirklich beenden?", onAccept);
}

void RequestSingleSessionClose::createAndShowForCloseInquiryBySupporter(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForCloseInquiryBySupporter");
    askBeforeClosing(parent, "Supportfall abschließen", TVXbasicDialog::question,
        "Wollen Sie den Supportfall wirklich abschließen?", onAccept);
}

void RequestSingleSessionClose::createAndShowForCloseInquiryByClient(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForCloseInquiryByClient");
    askBeforeClosing(parent, "Supportfall abschließen", TVXbasicDialog::question,
        "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?", onAccept);
}

void RequestSingleSessionClose::createAndShowForRemoveInquiry(QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowForRemoveInquiry");
    askBeforeClosing(parent, "Supportfall löschen", TVXbasicDialog::question,
        "Wollen Sie den Supportfall wirklich endgültig löschen?", onAccept);
}

void RequestSingleSessionClose::createAndShowAskForRemoteAccessWithOpenComments(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowAskForRemoteAccessWithOpenComments");
    askBeforeClosing(parent, "Fernwartung beenden", TVXbasicDialog::warning,
        "Die Kommentarfunktion zum Fernwartungsende ist aktiviert.<br/>Wollen Sie die Fernwartung jetzt schließen?",
        onAccept);
}

void RequestSingleSessionClose::createAndShowAskForPresentationWithOpenComments(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowAskForPresentationWithOpenComments");
    askBeforeClosing(parent, "Präsentation beenden", TVXbasicDialog::warning,
        "Die Kommentarfunktion zum Fernwartungsende ist aktiviert.<br/>Wollen Sie die Präsentation jetzt schließen?",
        onAccept);
}

void RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithFileTransfers(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithFileTransfers");
    askBeforeClosing(parent, "Fernwartung beenden", TVXbasicDialog::warning,
        "Es sind Dateiübertragungen aktiv.<br/>Wollen Sie die Fernwartung schließen?", onAccept);
}

void RequestSingleSessionClose::createAndShowAskForPresentationCloseWithFileTransfers(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowAskForPresentationCloseWithFileTransfers");
    askBeforeClosing(parent, "Präsentation beenden", TVXbasicDialog::warning,
        "Es sind Dateiübertragungen aktiv.<br/>Wollen Sie die Präsentation schließen?", onAccept);
}

void RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithFileTransfersAndComments(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithFileTransfersAndComments");
    askBeforeClosing(parent, "Fernwartung beenden", TVXbasicDialog::warning,
        "Es sind Dateiübertragungen aktiv, Fernwartungskommentare sind offen.<br/>Wollen Sie die Fernwartung "
        "schließen?",
        onAccept);
}

void RequestSingleSessionClose::createAndShowAskForPresentationCloseWithFileTransfersAndComments(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowAskForPresentationCloseWithFileTransfersAndComments");
    askBeforeClosing(parent, "Präsentation beenden", TVXbasicDialog::warning,
        "Es sind Dateiübertragungen aktiv, Fernwartungskommentare sind offen.<br/>Wollen Sie die Präsentation "
        "schließen?",
        onAccept);
}

void RequestSingleSessionClose::createAndShowAskKickUserWithFileTransfers(
    QWidget* parent, std::function<void()> const& onAccept)
{
    HX_CHECK_MAIN_THREAD("RequestSingleSessionClose::createAndShowAskKickUserWithFileTransfers");
    askBeforeClosing(parent, "Teilnehmer entfernen", TVXbasicDialog::warning,
        "Es sind Dateiübertragungen aktiv.<br/>Wollen Sie den Teilnehmer trotzdem aus der Fernwartung entfernen?",
        onAccept);
}
