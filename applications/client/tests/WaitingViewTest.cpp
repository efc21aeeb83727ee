// The waiting view as the person meets it: the sender and text of the request, the confirmation
// and hints, the refill on a change of the request, and withdrawing after the question.
#include "StartViewWorld.h"

#include "presentation/ShownDialogs.h"
#include "presentation/UI/RoleViewModel.h"
#include "presentation/UI/WaitingView.h"
#include "presentation/UI/WaitingViewForm.h"

#include "domainmodel/inquiry/InquiryDescription.h"

#include "hx_test/TypedTexts.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>

#include <memory>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using application::test::answer;
using application::test::settleDialogs;
using application::test::shownDialog;
using application::test::shownText;
using client::test::StartViewTest;

// The read model of a waiting request with the sender and description the test gives.
class WaitingRequest : public client::test::TrayReadModel {
public:
    // The getters read the fields at each call, so a test changes the answers by assigning a
    // field. An assignment announces nothing; the test raises inquiryModelChangedEvent() itself
    // when the view is to hear of it.
    SmartPtr<dm::Inquiry> inquiry() const override { return request; }
    SmartPtr<dm::InquiryDescription> description() const override { return text; }
    std::string descriptionClientCompanyName() const override { return company; }
    std::string descriptionClientName() const override { return name; }
    std::string descriptionClientPhone() const override { return phone; }

    SmartPtr<dm::Inquiry> request;
    // Null until a test sets one, which stands for a request that has no description.
    SmartPtr<dm::InquiryDescription> text;
    std::string company = "Kunde AG";
    std::string name = "Ute";
    std::string phone = "0301234";
};

class WaitingViewTest : public StartViewTest {
protected:
    // Only the read model is made here. The view comes from makeWaitingView(), which each test
    // calls itself.
    WaitingViewTest()
    {
        waiting = new WaitingRequest();
        waiting->request = request();
    }
    ~WaitingViewTest() override
    {
        // The view goes first, while the model, the bus and the repository it was made with still
        // exist; the base's destructor runs only after this body.
        waitingView.reset();
        settle();
        waiting = nullptr;
    }
    void makeWaitingView()
    {
        // The request comes without a logged-on user (the null argument), so the view has to work,
        // and to withdraw, for a person who is nobody in the inquiry.
        waitingView = std::make_unique<WaitingView>(RoleViewModel::ofRequest(repository(), nullptr, waiting), bus);
        settle();
    }
    // Dereferences the view, so it may be called only after makeWaitingView().
    Ui_WaitingView& form() const { return *waitingView->form(); }

    SmartPtr<WaitingRequest> waiting;
    std::unique_ptr<WaitingView> waitingView;
};

TEST_F(WaitingViewTest, ShowsTheSenderTheConfirmationAndTheHints)
{
    makeWaitingView();
    // The table takes its labels from the form, so it can be filled only once the view is made. A
    // failing row is named by its label's object name.
    struct Row {
        QLabel* label;
        char const* text;
    } const rows[] = {
        { form().label, "Absender" },
        { form().labelClientCompanyName, "Kunde AG" },
        { form().labelClientName, "Ute" },
        { form().labelClientPhone, "0301234" },
        { form().label_5, "Support-Anfrage" },
        { form().label_2, "Ihre Support-Anfrage wurde erfolgreich versendet." },
        { form().label_6, "Damit Ihr Supporter Sie direkt kontaktieren kann halten Sie das Riduve-Rozav geöffnet!" },
        { form().label_8, "Anfrage nicht mehr aktuell?" },
    };
    for (Row const& row : rows)
        EXPECT_EQ(row.label->text().toStdString(), row.text) << row.label->objectName().toStdString();
    EXPECT_EQ(form().pushButtonAbortSupportRequest->text().toStdString(), "Support-Anfrage zurückziehen");
    EXPECT_EQ(form().textEditDescription->toPlainText().toStdString(), "") << "a request without a description";
    EXPECT_TRUE(form().textEditDescription->isReadOnly());
    // The whole list is compared, so number and order both count: one event more, one fewer or the
    // two swapped fails the test.
    EXPECT_EQ(recorder.seen, (std::vector<std::string> { "1035", "1031" }));
}

TEST_F(WaitingViewTest, AChangeOfTheRequestRefillsTheLabelsAndTheText)
{
    makeWaitingView();
    // Name and description both change before the single event, so one raise has to refill both:
    // the label goes from "Ute" to "Udo", the text from empty to the new sentence.
    waiting->name = "Udo";
    waiting->text = new dm::InquiryDescription();
    waiting->text->setKey("Description", "Der Drucker druckt nicht.");
    waiting->inquiryModelChangedEvent()(SmartPtr<dm::InquiryRdModelProjection>(waiting));
    settle();
    EXPECT_EQ(form().labelClientName->text().toStdString(), "Udo");
    EXPECT_EQ(form().textEditDescription->toPlainText().toStdString(), "Der Drucker druckt nicht.");
}

TEST_F(WaitingViewTest, TheSenderAndTheTextShowWhateverLettersTheyHold)
{
    makeWaitingView();
    waiting->text = new dm::InquiryDescription();
    // Each typed text stands at the front, alone and at the end of a field: a typed X gives "X
    // AG", "X", "030 X" and "Bitte: X". Trimming at either side would show, and so would a
    // description taken as HTML, since toPlainText() gives back no tags. One description object
    // serves all rounds, its key being set anew each time.
    for (char const* typed : hx::test::cTypedTexts) {
        std::string const text = typed;
        waiting->company = text + " AG";
        waiting->name = text;
        waiting->phone = "030 " + text;
        waiting->text->setKey("Description", "Bitte: " + text);
        waiting->inquiryModelChangedEvent()(SmartPtr<dm::InquiryRdModelProjection>(waiting));
        settle();
        EXPECT_EQ(form().labelClientCompanyName->text().toStdString(), text + " AG");
        EXPECT_EQ(form().labelClientName->text().toStdString(), text);
        EXPECT_EQ(form().labelClientPhone->text().toStdString(), "030 " + text);
        EXPECT_EQ(form().textEditDescription->toPlainText().toStdString(), "Bitte: " + text);
    }
}

TEST_F(WaitingViewTest, WithdrawingAsksAndOnlyYesClosesTheRequest)
{
    makeWaitingView();
    form().pushButtonAbortSupportRequest->click();
    settleDialogs();
    // Ends the test when no question came up, since the lines after it dereference the dialog.
    ASSERT_NE(shownDialog(), nullptr);
    EXPECT_EQ(shownDialog()->windowTitle().toStdString(), "Supportfall abschließen");
    EXPECT_TRUE(
        shownText(shownDialog())
            .contains(QStringLiteral("Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?")));
    // "Nein" has to be tried first: it leaves the request open, so the same button can ask a
    // second time, whereas "Ja" closes it for good.
    answer(shownDialog(), QStringLiteral("Nein"));
    settleDialogs();
    EXPECT_TRUE(waiting->request->isOpen());

    form().pushButtonAbortSupportRequest->click();
    settleDialogs();
    ASSERT_NE(shownDialog(), nullptr);
    answer(shownDialog(), QStringLiteral("Ja"));
    settleDialogs();
    settle();
    EXPECT_FALSE(waiting->request->isOpen()) << "closed although the person was no client to leave";
}

TEST_F(WaitingViewTest, ClosingTheViewLeavesItShown)
{
    makeWaitingView();
    waitingView->show();
    settle();
    // QWidget::close() returns false when the widget ignores the close event. Visibility is
    // checked again after the dialogs have settled, so that hiding the view late would be noticed
    // too.
    EXPECT_FALSE(waitingView->close());
    settleDialogs();
    EXPECT_TRUE(waitingView->isVisible());
}

} // namespace
