// The styled dialogs as the person answers them: buttons clicked and Escape pressed on the shown
// window, each answer counted at its callback or receiver; then, one turn of the event loop later,
// the dialog is gone.
#include "presentation/UI/GetVerifiedPasswordFromUser.h"
#include "presentation/UI/TVXbasicDialog.h"

#include "ShownDialogs.h"
#include "hx_test/Eventually.h"

#include <QApplication>
#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace application::test;

class StyledDialog : public ::testing::Test {
protected:
    void TearDown() override
    {
        settleDialogs();
        EXPECT_EQ(existingDialogs(), 0) << "a dialog outlived its answer";
    }
    std::map<std::string, int> mCalls;
    std::function<void()> counter(std::string const& name)
    {
        return [this, name] { ++mCalls[name]; };
    }
};

struct InputAnswers : ifTVXdialogResponseInput {
    void response(bool accepted, QString const& text, bool checked) override
    {
        answers.push_back({ accepted, text.toStdString(), checked });
    }
    struct Answer {
        bool accepted;
        std::string text;
        bool checked;
    };
    std::vector<Answer> answers;
};

struct ThreeButtonAnswers : ifTVXdialogResponse3Button {
    void response(int answer) override { answers.push_back(answer); }
    std::vector<int> answers;
};

struct ProgressListener : ifProgressBar {
    void onKiller() override { ++killed; }
    int killed = 0;
};

TEST_F(StyledDialog, EachKindRunsTheCallbackOfItsAnswerOnce)
{
    struct Case {
        char const* kind;
        char const* answer;
        std::map<std::string, int> calls;
    };
    std::vector<Case> const cases {
        { "info", "OK", { { "ok", 1 } } },
        { "info", "Escape", { { "ok", 1 } } },
        { "yesno", "Ja", { { "yes", 1 } } },
        { "yesno", "Nein", { { "no", 1 } } },
        { "yesno", "Escape", { { "no", 1 } } },
        { "check", "OK", { { "checked", 1 } } },
        { "check", "Escape", { { "close", 1 } } },
        { "three", "Eins", { { "yes", 1 } } },
        { "three", "Zwei", { { "no", 1 } } },
        { "three", "Drei", { { "third", 1 } } },
        { "three", "Escape", { { "third", 1 } } },
    };
    for (Case const& c : cases) {
        mCalls.clear();
        std::string const kind = c.kind;
        if (kind == "info")
            TVXbasicDialog::showInfoDialog(nullptr, TVXbasicDialog::info, "Titel", "Text", counter("ok"));
        if (kind == "yesno")
            TVXbasicDialog::showYesNoDialog(nullptr, "Titel", TVXbasicDialog::pixmapLabel(TVXbasicDialog::question),
                "Text", counter("yes"), counter("no"));
        if (kind == "check")
            TVXbasicDialog::showOkDialog_w_Checkbox(
                nullptr, "Titel", "", "Text", "Merken",
                [this](bool checked) { mCalls[checked ? "checked" : "unchecked"]++; }, counter("close"));
        if (kind == "three")
            TVXbasicDialog::threeButton(nullptr, TVXbasicDialog::warning, "Titel", "Text", "Eins", "Zwei", "Drei",
                counter("yes"), counter("no"), counter("third"));
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr) << kind;
        if (kind == "check")
            dialog->findChild<QCheckBox*>()->setChecked(true);
        answer(dialog, c.answer);
        settleDialogs();
        EXPECT_EQ(mCalls, c.calls) << kind << " " << c.answer;
        EXPECT_EQ(shownDialog(), nullptr) << kind << " " << c.answer;
        EXPECT_EQ(existingDialogs(), 0) << kind << " " << c.answer;
    }
}

TEST_F(StyledDialog, TimeOutRunsOnlyItsOwnCallback)
{
    TVXbasicDialog::showYesNoDialog_w_Timeout(
        nullptr, "Titel", "", "Text", 300, counter("yes"), counter("no"), counter("timeout"));
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return mCalls.count("timeout") != 0;
        },
        10000));
    settleDialogs();
    EXPECT_EQ(mCalls, (std::map<std::string, int> { { "timeout", 1 } }));
    EXPECT_EQ(shownDialog(), nullptr);

    // An answer before the time-out stops it.
    mCalls.clear();
    TVXbasicDialog::showYesNoDialog_w_Timeout(
        nullptr, "Titel", "", "Text", 300, counter("yes"), counter("no"), counter("timeout"));
    answer(shownDialog(), "Ja");
    hx::test::eventually(
        [] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            return false;
        },
        800);
    EXPECT_EQ(mCalls, (std::map<std::string, int> { { "yes", 1 } }));
}

TEST_F(StyledDialog, ReceiversHearOneAnswer)
{
    struct Case {
        char const* answer;
        int three;
        bool accepted;
    };
    for (Case const c : { Case { "Eins", 1, true }, Case { "Zwei", 2, false }, Case { "Drei", 3, false },
             Case { "Escape", 3, false } }) {
        ThreeButtonAnswers threeButtons;
        TVXbasicDialog::threeButton(
            &threeButtons, nullptr, TVXbasicDialog::error, "Titel", "Text", "Eins", "Zwei", "Drei");
        answer(shownDialog(), c.answer);
        settleDialogs();
        EXPECT_EQ(threeButtons.answers, std::vector<int> { c.three }) << c.answer;
    }
    for (char const* what : { "OK", "Abbrechen", "Escape" }) {
        InputAnswers input;
        TVXbasicDialog::input(&input, nullptr, "Titel", "", "Name:", "vorbelegt");
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>()->setText("Eva & <Adam>");
        answer(dialog, what);
        settleDialogs();
        ASSERT_EQ(input.answers.size(), 1u) << what;
        EXPECT_EQ(input.answers[0].accepted, std::string(what) == "OK") << what;
        EXPECT_EQ(input.answers[0].text, "Eva & <Adam>") << what;
        EXPECT_FALSE(input.answers[0].checked) << what;
    }
}

TEST_F(StyledDialog, ProgressCancelsOnceAndClosesSilentlyAtTheMaximum)
{
    for (char const* what : { "Abbrechen", "Escape" }) {
        ProgressListener listener;
        TVXbasicDialog* dialog = TVXbasicDialog::progressCreate(nullptr, "Titel", "", "Lädt", &listener, 10);
        EXPECT_FALSE(dialog->isVisible()) << "the caller shows it";
        dialog->show();
        TVXbasicDialog::progressSet(dialog, 5);
        answer(dialog, what);
        settleDialogs();
        EXPECT_EQ(listener.killed, 1) << what;
    }
    ProgressListener listener;
    QPointer<TVXbasicDialog> dialog = TVXbasicDialog::progressCreate(nullptr, "Titel", "", "Lädt", &listener, 10);
    dialog->show();
    TVXbasicDialog::progressSet(dialog, 9);
    EXPECT_TRUE(dialog->isVisible());
    TVXbasicDialog::progressSet(dialog, 10);
    settleDialogs();
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(listener.killed, 0);
}

TEST_F(StyledDialog, PictureAndTextRowsOnlyWhenGiven)
{
    struct Case {
        QString picture;
        QString text;
        int labels;
    };
    for (Case const& c : { Case { TVXbasicDialog::pixmapLabel(TVXbasicDialog::info), "Text", 2 },
             Case { TVXbasicDialog::pixmapLabel(6), "Text", 1 }, Case { ":/no/such.png", "Text", 1 },
             Case { "", "", 0 } }) {
        TVXbasicDialog::showYesNoDialog(nullptr, "Titel", c.picture, c.text, {}, {});
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->findChildren<QLabel*>().size(), c.labels) << c.picture.toStdString();
        EXPECT_EQ(dialog->width(), 400);
        dialog->resetInstance();
        settleDialogs();
    }
}

class PasswordPrompt : public StyledDialog {
protected:
    void open(QString const& checkbox = {})
    {
        GetVerifiedPasswordFromUser::createAndShow(
            nullptr, "Passwortabfrage", "Passwort:", checkbox, "<font color=red>Falsch</font>",
            [this](std::string const& entered) {
                mEntered.push_back(entered);
                return entered == "richtig";
            },
            [this](bool checked) { mReports.push_back(checked); });
    }
    void enter(std::string const& text, char const* button = "OK")
    {
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>()->setText(QString::fromStdString(text));
        answer(dialog, button);
        settleDialogs();
    }
    std::vector<std::string> mEntered;
    std::vector<bool> mReports;
};

TEST_F(PasswordPrompt, WrongEntryKeepsItOpenAndWaitsBeforeTheNext)
{
    open();
    enter("falsch");
    TVXbasicDialog* dialog = shownDialog();
    ASSERT_NE(dialog, nullptr) << "a wrong entry keeps the prompt open";
    EXPECT_TRUE(shownText(dialog).contains("Falsch"));
    EXPECT_FALSE(shownText(dialog).contains("Passwort:"));
    EXPECT_TRUE(dialog->findChild<QLineEdit*>()->text().isEmpty());
    // At once again: not taken, not even the right one.
    enter("richtig");
    EXPECT_EQ(mEntered, (std::vector<std::string> { "falsch" }));
    EXPECT_TRUE(mReports.empty());
    hx::test::sleepMs(1100);
    enter("richtig");
    EXPECT_EQ(mEntered, (std::vector<std::string> { "falsch", "richtig" }));
    EXPECT_EQ(mReports, std::vector<bool> { false });
    EXPECT_EQ(shownDialog(), nullptr);
}

TEST_F(PasswordPrompt, WaitDoublesWithEachWrongEntry)
{
    open();
    enter("a");
    hx::test::sleepMs(1100);
    enter("b");
    // The second wait is 2 s: after 1.1 s an entry is still not taken.
    hx::test::sleepMs(1100);
    enter("c");
    EXPECT_EQ(mEntered, (std::vector<std::string> { "a", "b" }));
    hx::test::sleepMs(1000);
    enter("richtig");
    EXPECT_EQ(mReports, std::vector<bool> { false });
}

TEST_F(PasswordPrompt, CancellingReportsNothing)
{
    for (char const* how : { "Abbrechen", "Escape" }) {
        mReports.clear();
        open("Speichern");
        enter("falsch");
        enter("", how);
        EXPECT_TRUE(mReports.empty()) << how;
        EXPECT_EQ(shownDialog(), nullptr) << how;
    }
}

TEST_F(PasswordPrompt, CheckBoxStateReachesTheReport)
{
    open("Speichern");
    shownDialog()->findChild<QCheckBox*>()->setChecked(true);
    enter("richtig");
    EXPECT_EQ(mReports, std::vector<bool> { true });
    mReports.clear();
    mEntered.clear();
    open();
    enter("");
    EXPECT_EQ(mEntered, std::vector<std::string> { "" }) << "an empty entry is checked like any other";
    enter("", "Abbrechen");
}

// A prompt whose check answers later, when the test says so: the answer callbacks in order.
class CheckedPasswordPrompt : public PasswordPrompt {
protected:
    void openChecked()
    {
        GetVerifiedPasswordFromUser::createAndShowChecked(
            nullptr, "Passwortabfrage", "Passwort:", {}, "<font color=red>Falsch</font>",
            [this](std::string const& entered, std::function<void(bool)> const& answer) {
                mEntered.push_back(entered);
                mAnswers.push_back(answer);
            },
            [this](bool checked) { mReports.push_back(checked); });
    }
    void give(size_t index, bool matches)
    {
        mAnswers.at(index)(matches);
        settleDialogs();
    }
    std::vector<std::function<void(bool)>> mAnswers;
};

TEST_F(CheckedPasswordPrompt, EntriesWhileOneIsCheckedAreNotTakenAndAWrongOneKeepsItOpen)
{
    openChecked();
    enter("f\xc3\xa4lsch");
    enter("richtig");
    EXPECT_EQ(mEntered, std::vector<std::string> { "f\xc3\xa4lsch" }) << "as UTF-8, one at a time";
    ASSERT_NE(shownDialog(), nullptr);
    EXPECT_FALSE(shownText(shownDialog()).contains("Falsch")) << "nothing said before the answer";
    give(0, false);
    ASSERT_NE(shownDialog(), nullptr);
    EXPECT_TRUE(shownText(shownDialog()).contains("Falsch"));
    EXPECT_TRUE(mReports.empty());
    // The check makes the waits: the next entry is taken at once.
    enter("richtig");
    EXPECT_EQ(mEntered, (std::vector<std::string> { "f\xc3\xa4lsch", "richtig" }));
    give(1, true);
    EXPECT_EQ(mReports, std::vector<bool> { false });
    EXPECT_EQ(shownDialog(), nullptr);
}

// However its dialog ends, the prompt lets go of itself, and so of what its callbacks hold: answered,
// cancelled, or gone without an answer, with the window it was opened on, deleted or closed by
// another; with either kind of check. A gone dialog reports nothing.
TEST_F(CheckedPasswordPrompt, LetsGoOfItselfHoweverItsDialogEnds)
{
    for (bool const later : { false, true })
        for (char const* ending :
            { "richtig", "Abbrechen", "Escape", "owner deleted", "dialog deleted", "dialog closed" }) {
            std::string const how = std::string(ending) + (later ? ", checked later" : "");
            mReports.clear();
            mAnswers.clear();
            auto owner = std::make_unique<QWidget>();
            auto held = std::make_shared<int>(0);
            std::weak_ptr<int> const watch = held;
            // Each callback holds `held`, as a caller's callbacks hold what they answer to.
            auto const reported = [this, &held] { return [this, held](bool checked) { mReports.push_back(checked); }; };
            if (later)
                GetVerifiedPasswordFromUser::createAndShowChecked(
                    owner.get(), "Passwortabfrage", "Passwort:", {}, "Falsch",
                    [this, held](
                        std::string const&, std::function<void(bool)> const& answer) { mAnswers.push_back(answer); },
                    reported());
            else
                GetVerifiedPasswordFromUser::createAndShow(
                    owner.get(), "Passwortabfrage", "Passwort:", {}, "Falsch",
                    [held](std::string const& entered) { return entered == "richtig"; }, reported());
            held.reset();
            QPointer<TVXbasicDialog> const dialog = shownDialog();
            ASSERT_NE(dialog, nullptr) << how;
            std::string const what = ending;
            if (what == "richtig") {
                enter("richtig");
                if (later)
                    give(0, true);
            } else if (what == "owner deleted") {
                owner.reset();
            } else if (what == "dialog deleted") {
                delete dialog.data();
            } else if (what == "dialog closed") {
                dialog->resetInstance();
            } else {
                enter("", ending);
            }
            settleDialogs();
            EXPECT_TRUE(dialog.isNull()) << how;
            EXPECT_TRUE(watch.expired()) << "the prompt outlived its dialog: " << how;
            EXPECT_EQ(mReports, what == "richtig" ? std::vector<bool> { false } : std::vector<bool> {}) << how;
            // An answer of the check after the dialog went reaches nothing.
            for (std::function<void(bool)> const& answer : mAnswers)
                answer(true);
            settleDialogs();
            EXPECT_EQ(mReports.size(), what == "richtig" ? 1u : 0u) << how;
        }
}

TEST_F(CheckedPasswordPrompt, AnAnswerAfterCancellingReachesNothing)
{
    openChecked();
    enter("richtig");
    enter("", "Abbrechen");
    EXPECT_EQ(shownDialog(), nullptr);
    give(0, true);
    EXPECT_TRUE(mReports.empty());
}

} // namespace
