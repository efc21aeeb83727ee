// The dialogs of the client, opened one by one as the UI tests ask on standard input, one command
// a line, its words separated by tabs; every answer a dialog gives is written to standard output,
// one a line, for the test to compare with what it clicked. "shown" follows each command once its
// dialog is on the screen. Ends at the end of its input. Times are the microseconds of the steady
// clock, on which the password prompt's wait runs.
#include "LocalSettings.h"

#include "StageInput.h"
#include "domainmodel/ProductVersion.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "io/Path.h"
#include "presentation/AnswerTime.h"
#include "presentation/UI/AGBs.h"
#include "presentation/UI/About.h"
#include "presentation/UI/AskForAccess.h"
#include "presentation/UI/DefaultDialogs.h"
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/ProgressDialogs.h"
#include "presentation/UI/RequestSingleSessionClose.h"
#include "presentation/UI/TVXbasicDialog.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStringList>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

// The xcb platform reaches for the session bus through libdbus, which keeps one buffer for the
// process's life.
extern "C" char const* __lsan_default_suppressions()
{
    // A suppression matches by module, function or file name in the leak's stack, so leaks that do
    // not pass through libdbus are still reported.
    return "leak:libdbus-1.so\n";
}

namespace {

void say(std::string const& line)
{
    // The flush of std::endl matters: standard output into a pipe is buffered in blocks, and a
    // test waiting for a line would otherwise not see it until the buffer filled or the stage
    // ended.
    std::cout << line << std::endl;
}

std::function<void()> saying(std::string const& line)
{
    // The line is captured by value, because a dialog calls back long after the command that
    // opened it has returned and its words are gone.
    return [line] { say(line); };
}

std::string now()
{
    // The steady clock's zero point is arbitrary, so one of these numbers means something only
    // against another reading of the same clock, as when "tried" is compared with "entered".
    return std::to_string(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Reports each Return that reaches a password field as "entered <began> <ended>": when its
// handling, the prompt's answer to it included, began and ended. A test learns from it when an
// entry came, whatever the prompt made of it.
class StageApplication : public QApplication {
public:
    using QApplication::QApplication;

    bool notify(QObject* receiver, QEvent* event) override
    {
        // Every event of the program passes through here. The cast yields null for receivers that
        // are not line edits, so a key press is reported where the field gets it, not where a
        // window passes it on.
        auto const* field = qobject_cast<QLineEdit*>(receiver);
        if (field == nullptr || field->echoMode() != QLineEdit::Password || event->type() != QEvent::KeyPress)
            return QApplication::notify(receiver, event);
        // The cast is valid only because the event type was checked above. Key_Return is the main
        // key, Key_Enter the one on the number pad.
        int const key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter)
            return QApplication::notify(receiver, event);
        // Taken before delivery, since handling the key may run the password check within notify.
        // Lines written during that handling, such as "tried", therefore come out before
        // "entered". After notify neither the field nor the event is touched, as the handling may
        // have closed the prompt.
        std::string const began = now();
        bool const handled = QApplication::notify(receiver, event);
        say("entered " + began + " " + now());
        // Qt's own result is passed on unchanged, so that watching the key does not alter how the
        // event travels further.
        return handled;
    }
};

// The hint's one stored switch, reported when it is written.
class HintSettings : public application::test::LocalSettings {
public:
    bool loginAdvantagesHintIsSuppressed() const override { return suppressed; }
    void suppressLoginAdvantagesHint(bool suppress) override
    {
        // Kept in memory only: a later "hint" command in the same process meets the value stored
        // here, while a new stage starts with the hint not suppressed.
        suppressed = suppress;
        say(std::string("suppress ") + (suppress ? "1" : "0"));
    }
    bool suppressed = false;
};

struct InputSaying : ifTVXdialogResponseInput {
    void response(bool accepted, QString const& text, bool checked) override
    {
        // The text comes last because it may hold spaces. Accepting the prefilled name with
        // nothing checked gives "input 1 0 vorbelegt".
        say(std::string("input ") + (accepted ? "1 " : "0 ") + (checked ? "1 " : "0 ") + text.toStdString());
    }
};

struct ProgressSaying : ifProgressBar {
    void onKiller() override { say("killed"); }
};

using Confirmation = void (*)(QWidget*, std::function<void()> const&);

// The position is the number a test sends with "confirm": 0 is the first entry, 9
// createAndShowForOnlyRemoteAccess, 20 the last. An entry inserted in the middle shifts the
// numbers of those behind it, so new ones belong at the end. The lookup is bounds-checked by at().
std::vector<Confirmation> const cConfirmations {
    &RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCase,
    &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCase,
    &RequestSingleSessionClose::createAndShowForSessionLeaveToSummary,
    &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule,
    &RequestSingleSessionClose::createAndShowForSessionClose,
    &RequestSingleSessionClose::createAndShowForSessionLeaveToSummaryOfSupportCaseWActiveFileTransfers,
    &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModuleOfSupportCaseWActiveFileTransfers,
    &RequestSingleSessionClose::createAndShowForSessionLeaveToSummary_wActiveFileTransfers,
    &RequestSingleSessionClose::createAndShowForSessionLeaveToCloseModule_wActiveFileTransfers,
    &RequestSingleSessionClose::createAndShowForOnlyRemoteAccess,
    &RequestSingleSessionClose::createAndShowForOnlyPresentation,
    &RequestSingleSessionClose::createAndShowForCloseInquiryBySupporter,
    &RequestSingleSessionClose::createAndShowForCloseInquiryByClient,
    &RequestSingleSessionClose::createAndShowForRemoveInquiry,
    &RequestSingleSessionClose::createAndShowAskForRemoteAccessWithOpenComments,
    &RequestSingleSessionClose::createAndShowAskForPresentationWithOpenComments,
    &RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithFileTransfers,
    &RequestSingleSessionClose::createAndShowAskForPresentationCloseWithFileTransfers,
    &RequestSingleSessionClose::createAndShowAskForRemoteAccessCloseWithFileTransfersAndComments,
    &RequestSingleSessionClose::createAndShowAskForPresentationCloseWithFileTransfersAndComments,
    &RequestSingleSessionClose::createAndShowAskKickUserWithFileTransfers,
};

// Turns each command into one dialog and holds whatever must outlive that command: the repository
// behind the dialogs, the listeners they report to and the dialog objects the caller has to own.
// The dialogs get no parent widget, so none of them depends on another window.
class Stage {
public:
    Stage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        // Both types must be registered before the first instance is asked for.
        mFacade->localRepo()->creator().registerType<application::dm::ProductVersion>();
        mFacade->localRepo()->creator().registerType<HintSettings>();
        // The static cast checks nothing; it relies on the facade handing out the HintSettings
        // registered just above when asked for a Configuration.
        mSettings
            = hx::smart_ptr::static_pointer_cast<HintSettings>(mFacade->instance<application::dm::Configuration>());
    }
    ~Stage()
    {
        // Dialogs and settings go before the facade they were made from; the account behind the
        // terms was given the facade as a plain pointer.
        mAsk.reset();
        mTerms.reset();
        mSettings = nullptr;
        mFacade.reset();
    }

    // Missing words read as empty strings and, where a number is expected, as 0, so "confirm"
    // alone opens the first confirmation. Answers do not come from here but from the callbacks,
    // once the test has clicked.
    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        auto const word = [&](int index) { return words.value(index).toStdString(); };
        if (command == "info")
            TVXbasicDialog::showInfoDialog(nullptr, TVXbasicDialog::info, "Hinweis",
                "Die Verbindung steht.<br/>Sie können beginnen.", saying("ok"));
        else if (command == "yesno")
            TVXbasicDialog::showYesNoDialog(nullptr, "Frage", TVXbasicDialog::pixmapLabel(TVXbasicDialog::question),
                "Wollen Sie fortfahren?", saying("yes"), saying("no"));
        else if (command == "timeout")
            TVXbasicDialog::showYesNoDialog_w_Timeout(nullptr, "Frage mit Frist",
                TVXbasicDialog::pixmapLabel(TVXbasicDialog::question), "Wollen Sie fortfahren?",
                words.value(1).toUInt(), saying("yes"), saying("no"), saying("timeout"));
        else if (command == "check")
            TVXbasicDialog::showOkDialog_w_Checkbox(
                nullptr, "Bestätigung", TVXbasicDialog::pixmapLabel(TVXbasicDialog::info), "Die Sitzung ist beendet.",
                "Nicht mehr anzeigen", [](bool checked) { say(checked ? "ok 1" : "ok 0"); }, saying("closed"));
        else if (command == "three")
            TVXbasicDialog::threeButton(nullptr, TVXbasicDialog::warning, "Drei Wege", "Was soll geschehen?",
                "Speichern", "Verwerfen", "Zurück", saying("first"), saying("second"), saying("third"));
        else if (command == "input")
            TVXbasicDialog::input(&mInput, nullptr, "Eingabe", "", "Name:", "vorbelegt");
        else if (command == "password")
            GetVerifiedPasswordFromUser::createAndShow(
                nullptr, "Passwortabfrage", "Bitte geben Sie das Passwort ein:", "", "Das Passwort ist falsch.",
                [](std::string const& entered) {
                    // Written before the verdict is returned, so wrong entries are recorded too:
                    // "falsch" gives "tried <time> falsch" and is refused, and only "richtig"
                    // leads on to "verified".
                    say(std::string("tried ").append(now()).append(" ").append(entered));
                    return entered == "richtig";
                },
                [](bool checked) { say(checked ? "verified 1" : "verified 0"); });
        else if (command == "progress") {
            mProgress = TVXbasicDialog::progressCreate(nullptr, "Fortschritt",
                TVXbasicDialog::pixmapLabel(TVXbasicDialog::info), "Daten werden geladen ...", &mProgressListener, 10);
            mProgress->show();
        } else if (command == "progressSet")
            TVXbasicDialog::progressSet(mProgress, words.value(1).toInt());
        else if (command == "confirm")
            cConfirmations.at(words.value(1).toUInt())(nullptr, saying("accepted"));
        else if (command == "hint")
            DefaultDialogs::showLoginAdvantageHint(nullptr, mSettings, saying("closed"));
        else if (command == "avatarHost")
            Label_w_Gravatar::setAvatarServiceHost(words.value(1));
        else if (command == "access")
            ask(word(1), word(2), true);
        else if (command == "accessUntimed")
            ask(word(1), word(2), false);
        else if (command == "runOut")
            runOutAnswerTime();
        else if (command == "version")
            useVersion(word(1));
        else if (command == "about")
            words.value(1) == "rh" ? About::show(nullptr, *mFacade) : About::showAdhoc(nullptr, *mFacade);
        else if (command == "install") {
            // Held in a member so that later "installValue" commands reach the same dialog; the
            // pointer is null until "install" has come.
            mInstall = DownloadAndInstallRH::create();
            mInstall->show(saying("cancelled"));
        } else if (command == "installValue")
            mInstall->newValue(words.value(1).toInt());
        else if (command == "switch") {
            // This dialog takes fractions, the install dialog whole numbers: "0.5" arrives here as
            // 0.5, whereas toInt would make it 0.
            mSwitch = DownloadAndUnpackSetupForProductSwitch::create();
            mSwitch->show(saying("cancelled"));
        } else if (command == "switchValue")
            mSwitch->newValue(words.value(1).toFloat());
        else if (command == "terms")
            showTerms(word(1));
        else
            say("unknown " + command.toStdString());
        // Lets Qt handle the events pending from showing the dialog before "shown" tells the test
        // that it may look and click.
        QApplication::processEvents();
        say("shown");
    }

private:
    void ask(std::string const& name, std::string const& email, bool timed)
    {
        SmartPtr<application::dm::Supporter> supporter(new application::dm::Supporter());
        supporter->setForeignCopy(true);
        supporter->setAddr("home/Supporter~1");
        supporter->set(name, "s@acme.example", email, "", 0);
        // The member keeps the object alive after the command returns. The new one is built first,
        // then the one from an earlier command is destroyed.
        mAsk = std::make_unique<AskForAccess>();
        if (timed)
            mAsk->createAndShowWithTimeout(nullptr, supporter, saying("yes"), saying("no"), saying("timeout"));
        else
            mAsk->createAndShow(nullptr, supporter, saying("yes"), saying("no"));
    }

    // Ends the shown dialog's answer time now and tells what its timer held.
    static void runOutAnswerTime()
    {
        // Acts on whichever dialog is shown, not only on the access question. The line is written
        // after the call, so anything a callback says during it comes earlier.
        application::test::AnswerTime const held
            = application::test::runOutAnswerTime(application::test::shownDialog());
        say("answerTime " + std::to_string(held.interval) + " " + std::to_string(held.remaining) + " "
            + (held.precise ? "1" : "0"));
    }

    // The running program's version as a script's "#version=" line tells it.
    void useVersion(std::string const& version)
    {
        std::string const script = std::string(std::getenv("HOME")) + "/stage.sh";
        // The temporary stream truncates an older script and closes at the end of this statement,
        // so the file is complete before the path points to it. "version" with 1.2.3 leaves the
        // single line "#version=1.2.3".
        std::ofstream(script) << "#version=" << version << "\n";
        // This is a static setting of the whole process: it stays in force for every later command
        // until the next "version".
        hx::io::Path::mProcessPathWithName = script;
    }

    void showTerms(std::string const& html)
    {
        SmartPtr<application::dm::CompanyAccount> account(new application::dm::CompanyAccount());
        account->setRepository(mFacade.get());
        account->setIdentity("CompanyAccount~A1");
        account->companyAGBs(html);
        mTerms = AGBs::createViewWidgetForCompanyAGBs(nullptr, account);
        // Connected before the window is shown, so that no closing can be missed. The lambda
        // captures nothing and so does not depend on the stage's lifetime.
        QObject::connect(mTerms.get(), &AGBs::onDialogClosedEvent, [] { say("terms closed"); });
        mTerms->show();
        account->onShutdownBegin();
    }

    // Declared ahead of the facade that is built on it, so it is destroyed after it.
    service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<HintSettings> mSettings;
    // Passed to the dialog by address, hence a member and not a local of the command.
    InputSaying mInput;
    ProgressSaying mProgressListener;
    // Qt may delete the dialog on its own; the QPointer then turns null instead of dangling.
    QPointer<TVXbasicDialog> mProgress;
    std::unique_ptr<AskForAccess> mAsk;
    std::shared_ptr<DownloadAndInstallRH> mInstall;
    std::shared_ptr<DownloadAndUnpackSetupForProductSwitch> mSwitch;
    std::shared_ptr<AGBs> mTerms;
};

} // namespace

int main(int argc, char** argv)
{
    // Has to precede the application object, which takes the locale from the environment when it
    // is constructed. LC_ALL outranks the other locale variables, so the caller's language has no
    // influence.
    setenv("LC_ALL", "de_DE.UTF-8", 1);
    StageApplication application(argc, argv);
    prepareStage();
    // Declared after the application, so its widgets are destroyed while the application still
    // exists; the input, declared last, goes before the stage it refers to.
    Stage stage;
    StageInput input(stage);
    // Said only when stage and input both exist, so a test that waits for it can send commands at
    // once.
    say("ready");
    return application.exec();
}
