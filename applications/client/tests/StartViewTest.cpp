// The start view as a person meets it: the form's texts and tab order, what the two ID fields take
// while typing, the verdict on a typed session ID, joining a support request (with its password,
// the product-generation test and the wait for the owner's company account), the presets from
// outside, the request form and the sizes the main window asks for.
#include "StartViewWorld.h"

#include "presentation/ShownDialogs.h"

#include "command_line/commandLineInterface.h"
#include "domainmodel/SessionIdDeEncoderPolicy.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/impl/private/Configuration_w_Qt.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "hx_test/Eventually.h"
#include "hx_test/LogCapture.h"
#include "hx_test/TypedTexts.h"
#include "vorna/VersionInfo.h"

#include <QCloseEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextEdit>
#include <QValidator>

#include <functional>
#include <string>
#include <vector>

namespace {

namespace dm = application::dm;
using application::test::answer;
using application::test::settleDialogs;
using application::test::shownDialog;
using application::test::shownText;
using client::test::StartViewTest;

// The border colour the field's sheet names, as "#rrggbb".
std::string startFieldBorder(QWidget* widget)
{
    // Reads the colour out of the style sheet's text, so it reports what the view asked for and
    // not what was painted. A sheet without a border colour gives "none".
    QString const sheet = widget->styleSheet();
    int const at = sheet.indexOf(QLatin1String("border-color:"));
    if (at < 0)
        return "none";
    // 13 is the length of "border-color:", so the value starts right behind the colon and runs to
    // the next semicolon.
    QString value = sheet.mid(at + 13).section(QLatin1Char(';'), 0, 0).trimmed();
    // An rgb(...) value is replaced by an empty string, which gives an invalid colour and leads on
    // to the split below. Names and "#rrggbb" values are converted here.
    QColor const color(value.startsWith(QLatin1String("rgb")) ? QString() : value);
    if (color.isValid())
        return color.name().toStdString();
    // For "rgb(201, 47, 6)" the text behind the bracket splits into 201, 47 and 6, which name()
    // writes as "#c92f06". Both notations of a colour therefore compare equal in the tests.
    QStringList const parts = value.mid(value.indexOf('(') + 1).remove(')').split(',');
    return QColor(parts.value(0).toInt(), parts.value(1).toInt(), parts.value(2).toInt()).name().toStdString();
}

// A session ID of the product generation `major` (its major version in the last five digits).
std::string startGenerationId(unsigned major)
{
    return dm::SessionIdDeEncoderPolicy::createVersionEncodedSessionId("12345678", major);
}

// This program's major version, as its view reads it.
unsigned startOwnMajor()
{
    return unsigned(vorna::VersionInfo(HX_MODULE_VERSION).part(0));
}

// An ID that passes the view's product-generation test, so that a join goes on to the password,
// the company and the terms. With another generation the view asks to switch instead.
std::string startOwnGenerationId()
{
    return startGenerationId(startOwnMajor());
}

// Intermediate means that typing may go on, Acceptable that the pattern is filled, and Invalid
// that the input is refused. Blanks and the leading letter count: "12 34 56 78" has 11 characters
// and is Intermediate, 12 characters are Acceptable and 13 Invalid. For the company the same step
// lies at 14 characters, as in "F 1234 5678 90".
TEST_F(StartViewTest, TheIdFieldsTakeWhatTheirPatternsAllowWhileTyping)
{
    makeView();
    struct Row {
        char const* field;
        char const* text;
        QValidator::State state;
    } const rows[] = {
        { "session", "", QValidator::Intermediate },
        { "session", "S", QValidator::Intermediate },
        { "session", "S1234 5678", QValidator::Intermediate },
        { "session", "12 34 56 78", QValidator::Intermediate },
        { "session", "123456789012", QValidator::Acceptable },
        { "session", "S12345678901", QValidator::Acceptable },
        { "session", "1234567890123", QValidator::Invalid },
        { "session", "s12345678", QValidator::Invalid },
        { "session", "1S2345678", QValidator::Invalid },
        { "session", "F12345678", QValidator::Invalid },
        { "session", "1234a", QValidator::Invalid },
        { "company", "F 123 456 789", QValidator::Intermediate },
        { "company", "123456789", QValidator::Intermediate },
        { "company", "F 1234 5678 90", QValidator::Acceptable },
        { "company", "F 1234 5678 901", QValidator::Invalid },
        { "company", "f123456789", QValidator::Invalid },
        { "company", "1F23", QValidator::Invalid },
        { "company", "S123", QValidator::Invalid },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(std::string(row.field) + " \"" + row.text + "\"");
        QLineEdit* field = std::string(row.field) == "session" ? ui().lineEditRemoteSupportId : ui().lineEditCompanyId;
        QString text = QString::fromLatin1(row.text);
        // validate() takes the text and the cursor position by reference and may change both, so
        // each row works on its own variables.
        int position = int(text.size());
        EXPECT_EQ(field->validator()->validate(text, position), row.state);
    }
}

TEST_F(StartViewTest, TypingRefusesAThirteenthCharacterLettersAndALowerCaseS)
{
    makeView();
    // The s and the a are refused, and what remains fills the field to twelve characters: "12 3456
    // 7890" is ten digits and two blanks. The closing 12345 no longer fits. The identity is made
    // of the digits alone.
    typeInto(ui().lineEditRemoteSupportId, QStringLiteral("s1a2 3456 789012345"));
    EXPECT_EQ(ui().lineEditRemoteSupportId->text().toStdString(), "12 3456 7890");
    EXPECT_EQ(view->sessionIdentity(), dm::SessionNameIdentity("1234567890"));
    // The small f and the x are refused, the 1 is taken, and the F then comes too late because it
    // is no longer the first character.
    typeInto(ui().lineEditCompanyId, QStringLiteral("fx1F 2"));
    EXPECT_EQ(ui().lineEditCompanyId->text().toStdString(), "1 2") << "F only as the first character";
}

TEST_F(StartViewTest, TheFormShowsItsTextsVerbatimOnPageZero)
{
    makeView();
    struct Row {
        QWidget* widget;
        char const* text;
    } const rows[] = {
        { ui().pushButtonRemoteSupport_2, "Fernwartung" },
        { ui().pushButtonSupportRequest_2, "Support-Anfrage" },
        { ui().label_2, "Fernwartungs-ID" },
        { ui().pushButtonStartRemoteSupport, "Starten" },
        { ui().labelInputHint,
            "Bitte geben Sie die von Ihrem Supporter genannte Fernwartungs-ID ein und klicken Sie anschließend auf "
            "'Starten'.<br><br>Ihr Supporter verbindet sich anschließend und führt mit Ihnen die Fernwartung durch." },
        { ui().label_15, "Firmen-ID" },
        { ui().pushButtonRequestSupport, "Erstellen" },
        { ui().labelRequestSupportHint,
            "Bitte geben Sie die Firmen-ID Ihres Supporters ein.<br><br>Die Firmen-ID teilt Ihnen Ihr Supporter mit." },
        { ui().label_23, "Absender" },
        { ui().label_17, "Firma*" },
        { ui().label_19, "Name*" },
        { ui().label_20, "Telefon*" },
        { ui().labelClientPhoneHint, "Pflichtfeld" },
        { ui().label_24, "Support-Anfrage" },
        { ui().label_16, "* Pflichtfelder" },
        { ui().pushButtonCreateSupportRequest, "Senden" },
        { ui().pushButtonAbortSupportRequest, "Abbrechen" },
        { ui().labelWrongSessionId, "" },
        { ui().labelAGBLinks, "" },
    };
    for (Row const& row : rows) {
        SCOPED_TRACE(row.widget->objectName().toStdString());
        // Labels and buttons have no common base class with a text, so each row is tried as a
        // label first and read as a button otherwise. A row with another kind of widget would end
        // in a null pointer.
        QString const text = qobject_cast<QLabel*>(row.widget) ? qobject_cast<QLabel*>(row.widget)->text()
                                                               : qobject_cast<QPushButton*>(row.widget)->text();
        EXPECT_EQ(text.toStdString(), row.text);
    }
    EXPECT_EQ(ui().pushButtonStartRemoteSupport->toolTip().toStdString(), "Tritt der Fernwartung bei");
    EXPECT_EQ(ui().pushButtonAbortSupportRequest->toolTip().toStdString(), "Abbruch und zurück");
    EXPECT_EQ(ui().stackedWidget->currentIndex(), 0);
    EXPECT_FALSE(ui().pushButtonStartRemoteSupport->isEnabled());
    EXPECT_FALSE(ui().pushButtonRequestSupport->isEnabled());
    // The limit counts blanks and the leading S as well as digits, which is why typing stops at
    // the twelfth character and not at the twelfth digit.
    EXPECT_EQ(ui().lineEditRemoteSupportId->maxLength(), 12);
    EXPECT_TRUE(ui().textEditSupportRequest->tabChangesFocus());
    EXPECT_EQ(view->objectName().toStdString(), "StartView");
    EXPECT_EQ(recorder.seen, (std::vector<std::string> { "1029", "1033" })) << "page 0; no stored ID goes on the bus";
}

TEST_F(StartViewTest, TabFollowsTheFormsOrder)
{
    makeView();
    std::vector<std::string> const order { "lineEditRemoteSupportId", "pushButtonStartRemoteSupport",
        "lineEditCompanyId", "pushButtonRequestSupport", "lineEditClientCompany", "lineEditClientName",
        "lineEditClientPhone", "textEditSupportRequest", "pushButtonCreateSupportRequest",
        "pushButtonAbortSupportRequest", "pushButtonSupportRequest_2", "pushButtonRemoteSupport" };
    std::vector<std::string> chain;
    QWidget* widget = ui().lineEditRemoteSupportId;
    // The focus chain also runs through widgets that are not in the list, and these are skipped.
    // The walk ends when it is back at its start or has collected all twelve names, so a wrong
    // order shows up as a difference and not as an endless loop.
    do {
        std::string const name = widget->objectName().toStdString();
        if (std::find(order.begin(), order.end(), name) != order.end())
            chain.push_back(name);
        widget = widget->nextInFocusChain();
    } while (widget != ui().lineEditRemoteSupportId && chain.size() < order.size());
    EXPECT_EQ(chain, order);
}

// A terms label the keyboard reaches takes the Tab focus only while it shows the terms' link: an
// empty one would take the focus and show nothing focused.
TEST_F(StartViewTest, TheTermsLabelsTakeTheTabFocusOnlyWithTheirLink)
{
    makeView();
    EXPECT_EQ(ui().labelAGBLinks->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(ui().labelCompanyAgbLink->focusPolicy(), Qt::NoFocus);
    StartView::ViewModel& model = view->viewModel();
    // The model needs an ID in both fields before it is given answers. The test then plays the
    // server and calls the model's answer methods itself.
    model.setSessionName("12345678");
    model.setCompanyName("123456789");
    settle();
    model.onCompanyOfInquiryFound(company("Hilfe GmbH", true));
    model.onCompanyAccountFound(company("Hilfe GmbH", true));
    settle();
    for (QLabel* label : { ui().labelAGBLinks, ui().labelCompanyAgbLink }) {
        SCOPED_TRACE(label->objectName().toStdString());
        EXPECT_TRUE(label->text().contains(QStringLiteral("Support-Bedingungen")));
        EXPECT_EQ(label->focusPolicy(), Qt::StrongFocus);
    }
    // When the companies are gone the links go too, and both labels have to leave the Tab order
    // again.
    model.onCompanyOfInquiryNotFound(hx::hx_DoesNotExists);
    model.onCompanyAccountNotFound(hx::hx_DoesNotExists);
    settle();
    EXPECT_EQ(ui().labelAGBLinks->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(ui().labelCompanyAgbLink->focusPolicy(), Qt::NoFocus);
}

TEST_F(StartViewTest, TypedSessionIdsOfOneNumberLeadToOneName)
{
    makeView();
    StartView::ViewModel& model = view->viewModel();
    // The model is more generous than the field: it takes a small s, which the field's validator
    // refuses. IDs from other sources than the keyboard therefore lead to the same name.
    for (char const* typed : { "1234 5678", "12345678", "S12345678", "s 1234 5678" }) {
        SCOPED_TRACE(typed);
        model.setSessionName(typed);
        EXPECT_EQ(model.getSessionName(), dm::SessionNameIdentity("12345678"));
    }
    // A company ID needs nine or ten digits after the optional F in either case. Eight digits or a
    // foreign letter give an empty name, so "12345678" stands for no company.
    struct Row {
        char const* typed;
        char const* name;
    } const companies[] = { { "F 123 456 789", "123456789" }, { "f123456789", "123456789" },
        { "123456789", "123456789" }, { "12345678", "" }, { "1234567890", "1234567890" }, { "x23456789", "" } };
    for (Row const& row : companies) {
        SCOPED_TRACE(row.typed);
        model.setCompanyName(row.typed);
        EXPECT_EQ(model.getCompanyName().name(), row.name);
    }
}

TEST_F(StartViewTest, NineDigitsAreInvalidAtOnceEightUnknownOnesOnlyWhileOnline)
{
    // Two separate states matter in this test. `rpc->connected` decides whether a failed look-up
    // counts as a verdict, and the connection's state decides whether the view shows that verdict.
    rpc->connected = true;
    makeView();
    typeInto(ui().lineEditRemoteSupportId, QStringLiteral("123456789"));
    EXPECT_EQ(
        ui().labelWrongSessionId->text().toStdString(), "Die von Ihnen eingegebene Fernwartungs-ID ist ungültig.");
    EXPECT_EQ(startFieldBorder(ui().lineEditRemoteSupportId), "#c92f06");

    // The connection is now OFFLINE while the rpc side still counts as connected. The model
    // reaches its verdict, but the view keeps the text empty and shows the neutral border.
    connectionBecomes(dm::OFFLINE, hx::NoError);
    view->viewModel().setSessionName("12345678");
    settle();
    EXPECT_EQ(view->viewModel().inquiryLookupState(), StartView::ViewModel::NotFoundWhileConnected);
    EXPECT_EQ(ui().labelWrongSessionId->text().toStdString(), "") << "the connection state is not ONLINE";
    EXPECT_EQ(startFieldBorder(ui().lineEditRemoteSupportId), "#f0aa00");

    // Nothing is looked up again here: the change to ONLINE alone makes the view show the verdict
    // that the model already had.
    connectionBecomes(dm::ONLINE, hx::NoError);
    EXPECT_EQ(
        ui().labelWrongSessionId->text().toStdString(), "Die von Ihnen eingegebene Fernwartungs-ID ist ungültig.");
    EXPECT_EQ(startFieldBorder(ui().lineEditRemoteSupportId), "#c92f06");

    // Now the other way round: the connection's state stays ONLINE and the server is away.
    // updateViewModel() makes the model judge again, and it withdraws its verdict.
    rpc->connected = false;
    view->viewModel().updateViewModel();
    settle();
    EXPECT_EQ(view->viewModel().inquiryLookupState(), StartView::ViewModel::NoVerdict)
        << "not found while the server is away says nothing";
    EXPECT_EQ(ui().labelWrongSessionId->text().toStdString(), "");
}

TEST_F(StartViewTest, AnOpenSynchronisedRequestEnablesStartAndAClosedOneDisablesItAgain)
{
    makeView();
    view->viewModel().setSessionName(startOwnGenerationId());
    settle();
    SmartPtr<dm::Inquiry> const found = request();
    // The state is set before the model sees the request, so the first look finds data but no
    // subscription. Both flags together are needed for "Starten".
    found->setSyncState(dm::ServerDO::DataReceived);
    view->viewModel().onInquiryFound(found);
    settle();
    EXPECT_FALSE(ui().pushButtonStartRemoteSupport->isEnabled()) << "data without a live subscription";
    found->setSyncState(dm::ServerDO::DataReceived | dm::ServerDO::Subscribed);
    // The explicit notification brings the model and the view to look at the flags again.
    found->notifyChange();
    settle();
    EXPECT_TRUE(ui().pushButtonStartRemoteSupport->isEnabled());
    EXPECT_EQ(startFieldBorder(ui().lineEditRemoteSupportId), "#a1cf00");
    EXPECT_FALSE(ui().labelRAIDCorrect->pixmap().isNull());
    // Closing needs no notification from the test: the request reports the change itself, and the
    // button and the tick mark go with it.
    found->close();
    settle();
    EXPECT_FALSE(ui().pushButtonStartRemoteSupport->isEnabled());
    EXPECT_TRUE(ui().labelRAIDCorrect->pixmap().isNull());
}

TEST_F(StartViewTest, ReturnJoinsAndLogsTheParticipantAndTheAcceptedTerms)
{
    makeView();
    typeInto(ui().lineEditRemoteSupportId, QString::fromStdString(startOwnGenerationId()));
    SmartPtr<dm::Inquiry> const found = request();
    view->viewModel().onInquiryFound(found);
    view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", true));
    settle();
    // The link that names the company takes the place of the general hint, so one is shown and the
    // other hidden.
    EXPECT_NE(ui().labelAGBLinks->text().indexOf(QLatin1String("Hilfe GmbH")), -1);
    EXPECT_TRUE(ui().labelInputHint->isHidden());
    // Return in the ID field takes the same way as a click on "Starten", including the log
    // entries.
    pressKey(ui().lineEditRemoteSupportId, Qt::Key_Return);
    EXPECT_TRUE(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user)));
    std::string const name = computer->user->displayName();
    // The participant is logged first and the accepted terms second. Where the owner's company has
    // no active terms, a join leaves one entry.
    EXPECT_EQ(logged.seen, (std::vector<std::string> { "6 " + name, "10 " + name }));
}

// Started outside a login session, the program knows no user who could join: "Starten" says so
// under the field, once per try in the log, until another ID is typed.
TEST_F(StartViewTest, AJoinWithoutALoggedOnUserIsToldUnderTheField)
{
    QString const told = QString::fromUtf8("Der Fernwartung kann nicht beigetreten werden: Das Programm läuft "
                                           "außerhalb einer Anmeldesitzung dieses Computers. Bitte starten Sie es "
                                           "auf Ihrem Desktop.");
    // The refusal must not depend on the owner's terms, so both kinds of company are tried, each
    // with a new view.
    for (bool const termsActive : { false, true }) {
        makeView();
        computer->user = nullptr;
        typeInto(ui().lineEditRemoteSupportId, QString::fromStdString(startOwnGenerationId()));
        SmartPtr<dm::Inquiry> const found = request();
        view->viewModel().onInquiryFound(found);
        view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", termsActive));
        settle();
        // The button is enabled although nobody could join: it follows the request's state, and
        // the missing user shows only at the click.
        ASSERT_TRUE(ui().pushButtonStartRemoteSupport->isEnabled());
        std::string const log = hx::test::LogCapture::loggedBy([&] {
            ui().pushButtonStartRemoteSupport->click();
            settle();
        });
        EXPECT_EQ(ui().labelWrongSessionId->text(), told) << termsActive;
        EXPECT_FALSE(ui().labelWrongSessionId->isHidden()) << termsActive;
        std::string const line = "no support request or no logged-on user to join with; sl_WrongState";
        // The second search starts one character behind the first hit, so it finds nothing unless
        // the line was written twice.
        size_t const first = log.find(line);
        EXPECT_NE(first, std::string::npos) << log;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << "logged once";
        EXPECT_TRUE(logged.seen.empty()) << "nobody joined";
        // The model's later changes keep it; another ID takes it away.
        found->notifyChange();
        settle();
        EXPECT_EQ(ui().labelWrongSessionId->text(), told) << termsActive;
        typeInto(ui().lineEditRemoteSupportId, QStringLiteral("9"));
        EXPECT_NE(ui().labelWrongSessionId->text(), told) << termsActive;
        view.reset();
        settle();
    }
}

TEST_F(StartViewTest, AJoinWaitsForTheOwnersCompanyAtTheModelsNextChangesOnly)
{
    // The join has already been started here and waits, so everything below happens without a
    // further click.
    SmartPtr<dm::Inquiry> const found = startJoinThatWaitsForTheCompany(startOwnGenerationId());
    EXPECT_FALSE(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user)));
    // The arrival of the company is itself a change of the model, and this change lets the waiting
    // join go through.
    view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", false));
    settle();
    EXPECT_TRUE(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user))) << "joined once the company came";
    EXPECT_EQ(logged.seen.size(), 1u) << "no terms accepted where none are active";
}

TEST_F(StartViewTest, AJoinGivesUpAfterItsRetriesWithoutTheOwnersCompany)
{
    makeView();
    view->viewModel().setSessionName(startOwnGenerationId());
    settle();
    SmartPtr<dm::Inquiry> const found = request();
    view->viewModel().onInquiryFound(found);
    settle();
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        ui().pushButtonStartRemoteSupport->click();
        // The loop includes its upper bound and so makes one change more than there are retries.
        // settle() after each change keeps them apart, so that they are not handled as one.
        for (int change = 0; change <= StartView::cEnterRetries; ++change) {
            view->viewModel().notifyChange();
            settle();
        }
    });
    EXPECT_NE(log.find("did not come"), std::string::npos);
    // A company that comes too late must not revive the attempt. The person would have to click
    // again.
    view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", false));
    settle();
    EXPECT_FALSE(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user))) << "the attempt had ended";
}

// A waiting join is tried again at each change of the connection and of the local computer, each
// using one retry, and at no change of what the view does not follow.
TEST_F(StartViewTest, EachChangeOfTheConnectionOrTheLocalComputerUsesOneRetry)
{
    // Shared by all calls of the first case. It flips each time, so every call is a real change of
    // state: ONLINE first, then CONNECTING, and so on.
    bool online = false;
    struct Case {
        char const* change;
        std::function<void()> make;
        bool usesRetry;
    } const cases[] = {
        { "connection",
            [&] {
                online = !online;
                connection->setCurrentConnectionState(online ? dm::ONLINE : dm::CONNECTING, hx::NoError);
            },
            true },
        { "local computer", [&] { computer->notifyChange(); }, true },
        { "membership", [&] { membership->notifyChange(); }, false },
        { "settings", [&] { settings->setAllowRemoteAccess(!settings->getAllowRemoteAccess()); }, false },
    };
    for (Case const& c : cases) {
        // Every case starts from a fresh waiting join with its full number of retries.
        SmartPtr<dm::Inquiry> const found = startJoinThatWaitsForTheCompany(startOwnGenerationId());
        std::string const within = hx::test::LogCapture::loggedBy([&] {
            // One change fewer than cEnterRetries, so a followed source has exactly one retry left
            // after this loop and must not have given up yet.
            for (int change = 1; change < StartView::cEnterRetries; ++change) {
                c.make();
                settle();
            }
        });
        EXPECT_EQ(within.find("did not come"), std::string::npos) << c.change << ": retries are left";
        std::string const last = hx::test::LogCapture::loggedBy([&] {
            c.make();
            settle();
        });
        // The next change uses up the last retry if the view follows its source. For the
        // membership and the settings nothing was counted, and the join goes on waiting.
        EXPECT_EQ(last.find("did not come") != std::string::npos, c.usesRetry) << c.change;
        view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", false));
        settle();
        // The company shows which attempts are still alive: the join is completed in the cases
        // that used no retry, and in the others it had ended.
        EXPECT_EQ(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user)), !c.usesRetry) << c.change;
    }
}

TEST_F(StartViewTest, AnIdOfAnotherGenerationAsksToSwitchAndNothingElse)
{
    makeView();
    // The next major version is enough to make the ID one of another generation.
    std::string const other = startGenerationId(startOwnMajor() + 1);
    view->viewModel().setSessionName(other);
    settle();
    // The request has a password on purpose. That no dialog appears at the end shows that the
    // generation is tested before the password is asked for.
    view->viewModel().onInquiryFound(request("geheim"));
    view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", false));
    settle();
    recorder.seen.clear();
    ui().pushButtonStartRemoteSupport->click();
    settle();
    // The one message carries the full ID, so whoever receives it knows which session to go on
    // with.
    EXPECT_EQ(recorder.seen, std::vector<std::string> { "1008 SessionName~" + other });
    EXPECT_EQ(shownDialog(), nullptr);
}

TEST_F(StartViewTest, APasswordIsAskedAWrongOneRefusedAndTheRightOneJoins)
{
    makeView();
    view->viewModel().setSessionName(startOwnGenerationId());
    settle();
    SmartPtr<dm::Inquiry> const found = request("geheim");
    view->viewModel().onInquiryFound(found);
    view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", false));
    settle();
    std::string const log = hx::test::LogCapture::loggedBy([&] {
        ui().pushButtonStartRemoteSupport->click();
        settleDialogs();
        // A failed ASSERT in here leaves only the lambda and not the test, so the checks behind
        // the capture still run.
        ASSERT_NE(shownDialog(), nullptr);
        EXPECT_TRUE(
            shownText(shownDialog()).contains(QStringLiteral("Diese Fernwartung ist durch ein Passwort gesichert.")));
        // The wrong password differs from "geheim" in the case of its last letter alone, so a
        // comparison that ignores case would let it pass.
        shownDialog()->findChild<QLineEdit*>()->setText(QStringLiteral("geheiM"));
        answer(shownDialog(), QStringLiteral("OK"));
        settleDialogs();
        ASSERT_NE(shownDialog(), nullptr);
        EXPECT_TRUE(shownText(shownDialog())
                        .contains(QStringLiteral(
                            "Das Passwort für diese Fernwartung ist falsch, bitte geben Sie das richtige ein.")));
        EXPECT_FALSE(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user)));
        // The right password may need more than one try. Each round fills in the prompt, confirms
        // it and looks whether a dialog is left. The round that closes the prompt ends the
        // waiting, so a following round finds one to fill in.
        ASSERT_TRUE(hx::test::eventually([&] {
            settleDialogs();
            shownDialog()->findChild<QLineEdit*>()->setText(QStringLiteral("geheim"));
            answer(shownDialog(), QStringLiteral("OK"));
            settleDialogs();
            settle();
            return shownDialog() == nullptr;
        }));
        EXPECT_TRUE(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user)));
    });
    // The capture runs from the click to the join and so covers both prompts and the entry of the
    // right password.
    EXPECT_EQ(log.find("geheim"), std::string::npos) << "no password in the log";
}

// The program ends while the session's password prompt is open: the view goes, and the prompt
// with it, without joining (LeakSanitizer finds a prompt that stays).
TEST_F(StartViewTest, APasswordPromptOpenWhenTheViewGoesGoesWithIt)
{
    makeView();
    view->viewModel().setSessionName(startOwnGenerationId());
    settle();
    SmartPtr<dm::Inquiry> const found = request("geheim");
    view->viewModel().onInquiryFound(found);
    view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", false));
    settle();
    ui().pushButtonStartRemoteSupport->click();
    settleDialogs();
    // QPointer turns null when the dialog is destroyed, so the dialog's end can be checked below
    // without touching freed memory.
    QPointer<TVXbasicDialog> const prompt = shownDialog();
    ASSERT_NE(prompt, nullptr);
    // The view is destroyed first, and the two calls behind it let deletions that were put off
    // take place before the checks.
    view.reset();
    settleDialogs();
    settle();
    EXPECT_TRUE(prompt.isNull());
    EXPECT_EQ(application::test::existingDialogs(), 0);
    EXPECT_FALSE(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user)));
}

// The password as the supporter set it (UTF-8) against what the person types into the prompt:
// every letter counts, none falls to a '?'.
TEST_F(StartViewTest, APasswordOfAnyLettersIsTakenAndNoOtherLettersStandInForIt)
{
    struct Row {
        std::string stored;
        std::string typed;
        bool joins;
    };
    std::vector<Row> rows;
    // Each of these texts is both stored and typed, and each must open its own session.
    for (char const* text : hx::test::cTypedTexts)
        rows.push_back({ text, text, true });
    // Six question marks against six Greek letters, and two against an emoji that takes two UTF-16
    // units: this is what a lossy conversion would make of them. The third row stores the single
    // Latin-1 byte FC for the ü, where the typed text has the UTF-8 bytes C3 BC.
    rows.push_back({ "??????", "Ἀθῆναι", false });
    rows.push_back({ "??", "🙂", false });
    rows.push_back({ "J\xfcrgen", "Jürgen", false });
    for (Row const& row : rows) {
        makeView();
        view->viewModel().setSessionName(startOwnGenerationId());
        settle();
        SmartPtr<dm::Inquiry> const found = request(row.stored);
        view->viewModel().onInquiryFound(found);
        view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", false));
        settle();
        ui().pushButtonStartRemoteSupport->click();
        settleDialogs();
        ASSERT_NE(shownDialog(), nullptr) << row.typed;
        shownDialog()->findChild<QLineEdit*>()->setText(QString::fromStdString(row.typed));
        answer(shownDialog(), QStringLiteral("OK"));
        settleDialogs();
        settle();
        EXPECT_EQ(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user)), row.joins) << row.typed;
        // A refused password leaves a prompt open and an accepted one leaves none, so the dialog
        // has to agree with the join.
        EXPECT_EQ(shownDialog() == nullptr, row.joins) << row.typed;
        // The view goes after each row and takes an open prompt with it, so the next row starts
        // without dialogs.
        view.reset();
        settleDialogs();
        settle();
    }
}

TEST_F(StartViewTest, PasswordsCompareWholeAndByteForByte)
{
    // "geheimX" begins with the whole password and would pass if only the first six characters
    // were compared. Two empty texts are equal, but an empty entry does not open a session that
    // has a password.
    struct Row {
        char const* expected;
        char const* entered;
        bool same;
    } const rows[] = { { "geheim", "geheim", true }, { "geheim", "geheimX", false }, { "geheim", "geheiM", false },
        { "", "", true }, { "geheim", "", false } };
    for (Row const& row : rows)
        EXPECT_EQ(StartView::verifyPswd(row.expected, row.entered), row.same) << row.expected << "/" << row.entered;
}

TEST_F(StartViewTest, AStoredConnectIdLandsInItsFieldOnceAndTheSettingIsEmptied)
{
    // The setting has to be there before the view is built, because the view takes it over while
    // it is being made.
    settings->setDefaultConnectId("87654321");
    makeView();
    EXPECT_EQ(ui().lineEditRemoteSupportId->text().toStdString(), "87654321");
    EXPECT_EQ(view->sessionIdentity(), dm::SessionNameIdentity("87654321"));
    EXPECT_EQ(ui().stackedWidget->currentIndex(), 0);
    // The ID is used up by the first view, so a view made later does not find it again.
    EXPECT_EQ(settings->getDefaultConnectId(), "");

    view.reset();
    // The leading F marks a company ID, which opens the request page, index 1, instead of the
    // session page. The field keeps the letter, and the model's name drops it.
    settings->setDefaultConnectId("F123456789");
    makeView();
    EXPECT_EQ(ui().stackedWidget->currentIndex(), 1);
    EXPECT_EQ(ui().lineEditCompanyId->text().toStdString(), "F123456789");
    EXPECT_EQ(view->viewModel().getCompanyName().name(), "123456789");
}

TEST_F(StartViewTest, TheRequestFormNamesMissingFieldsAndARefusedCreationEnablesItsButtons)
{
    makeView();
    view->viewModel().setCompanyName("123456789");
    settle();
    view->viewModel().onCompanyAccountFound(company("Hilfe GmbH", false));
    settle();
    // pressed() and released() are signals, and calling them emits them. The tab button reacts as
    // it does to a mouse, without any mouse event.
    ui().pushButtonSupportRequest_2->pressed();
    ui().pushButtonSupportRequest_2->released();
    settle();
    ASSERT_TRUE(ui().pushButtonRequestSupport->isEnabled());
    EXPECT_EQ(view->sizeHint().height(), 336);
    ui().pushButtonRequestSupport->click();
    settle();
    EXPECT_EQ(ui().stackedWidget_2->currentIndex(), 1);
    // The form is taller than the page with the company ID, 440 against 336, and the main window
    // takes its size from this hint.
    EXPECT_EQ(view->sizeHint().height(), 440);
    // The company ID is stored as soon as the form opens, before any request is sent, and in its
    // bare form without F and blanks.
    EXPECT_EQ(settings->getPreferedCompanyAccount(), "123456789");

    // All three required fields are still empty, so each one has to show its own hint in this
    // single try.
    ui().pushButtonCreateSupportRequest->click();
    settle();
    for (QLabel* hint : { ui().labelClientCompanyHint, ui().labelClientNameHint, ui().labelClientPhoneHint }) {
        EXPECT_FALSE(hint->isHidden()) << hint->objectName().toStdString();
        EXPECT_EQ(hint->text().toStdString(), "Pflichtfeld");
    }
    EXPECT_EQ(startFieldBorder(ui().lineEditClientName), "#c92f06");
    typeInto(ui().lineEditClientCompany, QStringLiteral("Kunde AG"));
    typeInto(ui().lineEditClientName, QStringLiteral(" "));
    typeInto(ui().lineEditClientPhone, QStringLiteral("0301234"));
    ui().pushButtonCreateSupportRequest->click();
    // These checks come before settle() because the refusal arrives during it. Any later, the
    // buttons would be enabled again and their locked state could not be seen.
    EXPECT_FALSE(ui().pushButtonCreateSupportRequest->isEnabled()) << "while the creation runs";
    EXPECT_FALSE(ui().pushButtonAbortSupportRequest->isEnabled());
    EXPECT_TRUE(ui().labelClientNameHint->isHidden()) << "blanks count as filled";
    settle();
    EXPECT_TRUE(ui().pushButtonCreateSupportRequest->isEnabled()) << "the isolated facade refused the creation";
    EXPECT_TRUE(ui().pushButtonAbortSupportRequest->isEnabled());
    // A refused creation keeps what was typed, so the person can send it again. "Abbrechen" below
    // empties the form.
    EXPECT_EQ(ui().lineEditClientCompany->text().toStdString(), "Kunde AG");

    ui().pushButtonAbortSupportRequest->click();
    settle();
    EXPECT_EQ(ui().stackedWidget_2->currentIndex(), 0);
    EXPECT_EQ(ui().lineEditClientCompany->text().toStdString(), "");
}

TEST_F(StartViewTest, TheStartOptionsSessionIdJoinsWithoutAClickAndOnlyForThatId)
{
    std::string const id = startOwnGenerationId();
    // The settings get a pointer to this local object, which the last line of the test takes back
    // before the object goes. The checks in between are EXPECTs, so that line is reached even when
    // one of them fails.
    hx::commandLineInterface commandLine("--SessionId " + id, nullptr, false);
    dynamic_cast<dm::Configuration_w_Qt&>(*settings).set(&commandLine, dm::cStorageIni, dm::cStorageNone);
    makeView();
    SmartPtr<dm::Inquiry> const found = request();
    // With an ID other than the option's, the request and the company are complete, and still
    // nothing joins by itself.
    view->viewModel().setSessionName("87654321");
    settle();
    view->viewModel().onInquiryFound(found);
    view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", false));
    settle();
    EXPECT_FALSE(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user))) << "another ID waits for a click";
    // Now the ID equals the one from the start option. The same answers as before lead to a join
    // without a click.
    view->viewModel().setSessionName(id);
    settle();
    view->viewModel().onInquiryFound(found);
    view->viewModel().onCompanyOfInquiryFound(company("Hilfe GmbH", false));
    settle();
    EXPECT_TRUE(found->isClientOfInquiry(SmartPtr<dm::User>(computer->user)));
    dynamic_cast<dm::Configuration_w_Qt&>(*settings).set(nullptr, dm::cStorageIni, dm::cStorageNone);
}

TEST_F(StartViewTest, ReturnWithStartDisabledDoesNothing)
{
    makeView();
    typeInto(ui().lineEditRemoteSupportId, QString::fromStdString(startOwnGenerationId()));
    // Building the view and typing have already left messages. They are cleared so that whatever
    // is seen afterwards comes from the Return key.
    recorder.seen.clear();
    // No request was given to the model, so "Starten" is disabled although the ID belongs to this
    // generation. Return must respect that and not go round the button.
    pressKey(ui().lineEditRemoteSupportId, Qt::Key_Return);
    EXPECT_TRUE(recorder.seen.empty());
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_TRUE(logged.seen.empty());
}

TEST_F(StartViewTest, AStoredCompanyIdIsOfferedAgainAndTheFormIsKeptAcrossTabs)
{
    settings->setPreferedCompanyAccount("123456789");
    makeView();
    // The stored digits are shown in groups of three behind an F, while the model keeps the bare
    // number.
    EXPECT_EQ(ui().lineEditCompanyId->text().toStdString(), "F 123 456 789");
    EXPECT_EQ(view->viewModel().getCompanyName().name(), "123456789");
    view->viewModel().onCompanyAccountFound(company("Hilfe GmbH", true));
    settle();
    EXPECT_NE(ui().labelCompanyAgbLink->text().indexOf(QLatin1String("Hilfe GmbH")), -1);
    EXPECT_TRUE(ui().labelRequestSupportHint->isHidden());
    ui().pushButtonSupportRequest_2->released();
    ui().pushButtonRequestSupport->click();
    typeInto(ui().lineEditClientName, QStringLiteral("Ute"));
    // The person changes to the other tab with the form half filled. Unlike "Abbrechen", this must
    // not clear it.
    ui().pushButtonRemoteSupport->released();
    settle();
    EXPECT_EQ(ui().stackedWidget->currentIndex(), 0);
    // Cleared here so that the list checked at the end holds just the messages of the return to
    // the request tab, in their order.
    recorder.seen.clear();
    ui().pushButtonSupportRequest_2->released();
    settle();
    // The inner stack still stands on the form, so the person is not led back to the page for the
    // company ID.
    EXPECT_EQ(ui().stackedWidget_2->currentIndex(), 1);
    EXPECT_EQ(ui().lineEditClientName->text().toStdString(), "Ute");
    EXPECT_EQ(recorder.seen, (std::vector<std::string> { "1031", "1034", "1033" }));
}

TEST_F(StartViewTest, ACloseRequestIsPostedAndTheViewStays)
{
    makeView();
    view->show();
    settle();
    recorder.seen.clear();
    // close() returns false because the view does not accept the close event. It posts one message
    // instead and leaves the decision to the receiver, so it has to be visible still.
    EXPECT_FALSE(view->close());
    settle();
    EXPECT_TRUE(view->isVisible());
    EXPECT_EQ(recorder.seen, std::vector<std::string> { "1001" });
}

} // namespace
