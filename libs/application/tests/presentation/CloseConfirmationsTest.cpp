// The close confirmations as the person reads them: title, icon and text of each, "Ja" running the
// caller's callback once and "Nein" or Escape nothing, two questions open side by side.
#include "presentation/UI/RequestSingleSessionClose.h"

#include "ShownDialogs.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace application::test;

struct Confirmation {
    void (*show)(QWidget*, std::function<void()> const&);
    char const* title;
    int icon;
    char const* text;
};

// Copied from the wording the people who answer them are used to.
std::vector<Confirmation> const cConfirmations {
    { &RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCase, "Fernwartung verlassen",
        TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
        "anzeigen?" },
    { &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCase, "Fernwartung verlassen",
        TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen, unwiderruflich ihre Supportanfrage schließen und das Riduve-Rozav "
        "schließen?" },
    { &RequestSingleSessionClose::createAndShowForSessionLeaveToSummary, "Fernwartung verlassen",
        TVXbasicDialog::question, "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?" },
    { &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule, "Fernwartung verlassen",
        TVXbasicDialog::question, "Wollen Sie die Fernwartung verlassen und das Riduve-Rozav schließen?" },
    { &RequestSingleSessionClose::createAndShowForSessionClose, "Fernwartung beenden", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung wirklich beenden?" },
    { &RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers,
        "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und die Zusammenfassung "
        "anzeigen?<br/>Es sind noch Dateiübertragungen aktiv!" },
    { &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers,
        "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen, Ihre Supportanfrage unwiderruflich schließen und das Riduve-Rozav "
        "schließen?<br/>Es sind noch Dateiübertragungen aktiv!" },
    { &RequestSingleSessionClose::createAndShowForSessionLeaveToSummary_wActiveFileTransfers, "Fernwartung verlassen",
        TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen und die Zusammenfassung anzeigen?<br/>Es sind noch Dateiübertragungen "
        "aktiv!" },
    { &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers,
        "Fernwartung verlassen", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung verlassen und das Riduve-Rozav schließen?<br/>Es sind noch Dateiübertragungen "
        "aktiv!" },
    { &RequestSingleSessionClose::createAndShowForOnlyRemoteAccess, "Fernwartung beenden", TVXbasicDialog::question,
        "Wollen Sie die Fernwartung wirklich beenden?" },
    { &RequestSingleSessionClose::createAndShowForOnlyPresentation, "Präsentation beenden", TVXbasicDialog::question,
        "Wollen Sie die Präsentation wirklich beenden?" },
    { &RequestSingleSessionClose::createAndShowForCloseInquiryBySupporter, "Supportfall abschließen",
        TVXbasicDialog::question, "Wollen Sie den Supportfall wirklich abschließen?" },
    { &RequestSingleSessionClose::createAndShowForCloseInquiryByClient, "Supportfall abschließen",
        TVXbasicDialog::question, "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?" },
    { &RequestSingleSessionClose::createAndShowForRemoveInquiry, "Supportfall löschen", TVXbasicDialog::question,
        "Wollen Sie den Supportfall wirklich endgültig löschen?" },
    { &RequestSingleSessionClose::createAndShowAskForRemoteAccessWithOpenComments, "Fernwartung beenden",
        TVXbasicDialog::warning,
        "Die Kommentarfunktion zum Fernwartungsende ist aktiviert.<br/>Wollen Sie die Fernwartung jetzt schließen?" },
    { &RequestSingleSessionClose::createAndShowAskForPresentationWithOpenComments, "Präsentation beenden",
        TVXbasicDialog::warning,
        "Die Kommentarfunktion zum Fernwartungsende ist aktiviert.<br/>Wollen Sie die Präsentation jetzt schließen?" },
    { &RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithFileTransfers, "Fernwartung beenden",
        TVXbasicDialog::warning, "Es sind Dateiübertragungen aktiv.<br/>Wollen Sie die Fernwartung schließen?" },
    { &RequestSingleSessionClose::createAndShowAskForPresentationCloseWithFileTransfers, "Präsentation beenden",
        TVXbasicDialog::warning, "Es sind Dateiübertragungen aktiv.<br/>Wollen Sie die Präsentation schließen?" },
    { &RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithFileTransfersAndComments,
        "Fernwartung beenden", TVXbasicDialog::warning,
        "Es sind Dateiübertragungen aktiv, Fernwartungskommentare sind offen.<br/>Wollen Sie die Fernwartung "
        "schließen?" },
    { &RequestSingleSessionClose::createAndShowAskForPresentationCloseWithFileTransfersAndComments,
        "Präsentation beenden", TVXbasicDialog::warning,
        "Es sind Dateiübertragungen aktiv, Fernwartungskommentare sind offen.<br/>Wollen Sie die Präsentation "
        "schließen?" },
    { &RequestSingleSessionClose::createAndShowAskKickUserWithFileTransfers, "Teilnehmer entfernen",
        TVXbasicDialog::warning,
        "Es sind Dateiübertragungen aktiv.<br/>Wollen Sie den Teilnehmer trotzdem aus der Fernwartung entfernen?" },
};

// The picture the dialog shows, as the label holds it.
QImage shownPicture(TVXbasicDialog* dialog)
{
    for (QLabel* label : dialog->findChildren<QLabel*>())
        if (label->text().isEmpty() && !label->pixmap().isNull())
            return label->pixmap().toImage();
    return {};
}

TEST(CloseConfirmations, ReadAsWrittenAndOnlyJaAccepts)
{
    ASSERT_EQ(cConfirmations.size(), 21u);
    for (Confirmation const& c : cConfirmations) {
        for (char const* what : { "Ja", "Nein", "Escape" }) {
            int accepted = 0;
            c.show(nullptr, [&accepted] { ++accepted; });
            TVXbasicDialog* dialog = shownDialog();
            ASSERT_NE(dialog, nullptr) << c.title;
            EXPECT_EQ(dialog->windowTitle().toStdString(), c.title);
            EXPECT_FALSE(dialog->isModal());
            EXPECT_EQ(shownText(dialog).toStdString(), c.text);
            QImage const icon = QPixmap(TVXbasicDialog::pixmapLabel(c.icon))
                                    .scaled(64, 64, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                                    .toImage();
            QImage const shown = shownPicture(dialog);
            EXPECT_EQ(shown.size(), QSize(64, 64)) << c.title;
            EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), icon.convertToFormat(QImage::Format_ARGB32))
                << c.title;
            answer(dialog, what);
            settleDialogs();
            EXPECT_EQ(accepted, std::string(what) == "Ja" ? 1 : 0) << c.text << " " << what;
            EXPECT_EQ(existingDialogs(), 0);
        }
    }
}

TEST(CloseConfirmations, TwoQuestionsAreIndependent)
{
    int first = 0;
    int second = 0;
    RequestSingleSessionClose::createAndShowForSessionClose(nullptr, [&first] { ++first; });
    TVXbasicDialog* older = shownDialog();
    RequestSingleSessionClose::createAndShowForSessionClose(nullptr, [&second] { ++second; });
    TVXbasicDialog* newer = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* dialog = qobject_cast<TVXbasicDialog*>(widget); dialog != nullptr && dialog != older)
            newer = dialog;
    ASSERT_NE(newer, nullptr);
    answer(newer, "Ja");
    settleDialogs();
    EXPECT_EQ(second, 1);
    ASSERT_TRUE(older->isVisible()) << "answering one leaves the other open";
    answer(older, "Ja");
    settleDialogs();
    EXPECT_EQ(first, 1);
    EXPECT_EQ(existingDialogs(), 0);
}

TEST(CloseConfirmations, ModalWithAParent)
{
    QWidget window;
    RequestSingleSessionClose::createAndShowForRemoveInquiry(&window, {});
    TVXbasicDialog* dialog = window.findChild<TVXbasicDialog*>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    dialog->resetInstance();
    settleDialogs();
}

} // namespace
