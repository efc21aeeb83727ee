// The access question as the person sees and answers it: its title, the supporter's name shown
// literally, the avatar for an address, one callback per question, and no callback for a question
// replaced by the next request.
#include "presentation/UI/AskForAccess.h"
#include "presentation/UI/Label_w_Gravatar.h"

#include "ShownDialogs.h"
#include "hx_test/Eventually.h"

#include <QTextDocument>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>

namespace {

using namespace application::test;

// Only the name and the address for the avatar vary between cases; the logon name and host stay
// empty, which the nameless case relies on.
SmartPtr<application::dm::Supporter> askingSupporter(std::string const& display, std::string const& email)
{
    SmartPtr<application::dm::Supporter> made(new application::dm::Supporter());
    made->setForeignCopy(true);
    made->setAddr("home/Supporter~1");
    made->set(display, "s@acme.example", email, "", 0);
    return made;
}

// What a label's rich text shows.
QString plainShown(QLabel const* label)
{
    // Parsing the text as HTML undoes one level of escaping, so markup left unescaped in a name
    // would vanish here instead of being read back. Blanks at the start of the text are dropped
    // too.
    QTextDocument document;
    document.setHtml(label->text());
    return document.toPlainText();
}

class AccessQuestion : public ::testing::Test {
protected:
    void TearDown() override
    {
        // Runs before the fixture's members are destroyed, so a test that still holds mAsk must
        // have had its dialog removed by the answer, not by the destructor.
        settleDialogs();
        EXPECT_EQ(existingDialogs(), 0);
    }
    void ask(std::string const& display, std::string const& email = "")
    {
        mAsk = std::make_unique<AskForAccess>();
        mAsk->createAndShowWithTimeout(
            nullptr, askingSupporter(display, email), counter("yes"), counter("no"), counter("timeout"));
    }
    // An entry appears in mCalls only once its callback runs. An empty map therefore proves that
    // none ran, and comparing the whole map also rules out the other callbacks and a second call.
    std::function<void()> counter(std::string const& name)
    {
        return [this, name] { ++mCalls[name]; };
    }
    // The question's text row: the label that is neither picture nor avatar.
    static QLabel* textRow(TVXbasicDialog* dialog)
    {
        // Labels with empty text are skipped, as a picture label has none; the first one left is
        // taken.
        for (QLabel* label : dialog->findChildren<QLabel*>())
            if (!label->text().isEmpty() && qobject_cast<Label_w_Gravatar*>(label) == nullptr)
                return label;
        return nullptr;
    }
    std::unique_ptr<AskForAccess> mAsk;
    std::map<std::string, int> mCalls;
};

TEST_F(AccessQuestion, NameIsShownLiterally)
{
    // The text as the label holds it, and as the person reads it.
    struct Case {
        // Escaping turns the typed &amp; into &amp;amp; in held, and reading it as HTML once gives
        // &amp; again in shown. A name escaped twice or not at all fails one of the two.
        std::string name;
        QString held;
        QString shown;
    };
    for (Case const& c : { Case { "Eva <b>&amp; \"Q\"",
                               "Eva &lt;b&gt;&amp;amp; &quot;Q&quot; möchte mit dem Support beginnen. Stimmen Sie zu?",
                               "Eva <b>&amp; \"Q\" möchte mit dem Support beginnen. Stimmen Sie zu?" },
             // Without a name a supporter is shown by logon name and host, both empty here.
             Case { "", " () möchte mit dem Support beginnen. Stimmen Sie zu?",
                 "() möchte mit dem Support beginnen. Stimmen Sie zu?" } }) {
        ask(c.name);
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Zugriffsanfrage");
        QLabel* row = textRow(dialog);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text().toStdString(), c.held.toStdString()) << c.name;
        EXPECT_EQ(plainShown(row).toStdString(), c.shown.toStdString()) << c.name;
        // Drops the question while it is still unanswered. The calls are checked only after the
        // loop, so neither case may have run a callback.
        mAsk.reset();
        settleDialogs();
    }
    EXPECT_TRUE(mCalls.empty()) << "a replaced question answers nothing";
}

TEST_F(AccessQuestion, AvatarOnlyForAnAddress)
{
    for (std::string const email : { "", "kein-adresse", "eva@example.org" }) {
        ask("Eva", email);
        TVXbasicDialog* dialog = shownDialog();
        ASSERT_NE(dialog, nullptr);
        auto* avatar = dialog->findChild<Label_w_Gravatar*>();
        // Compares both ways: the avatar must be there for the real address and missing for the
        // empty text and the one without an @.
        EXPECT_EQ(avatar != nullptr, email == "eva@example.org") << email;
        if (avatar != nullptr) {
            EXPECT_EQ(avatar->currentUsedEmailAddress().toStdString(), email);
            EXPECT_EQ(avatar->size(), QSize(92, 92));
        }
        mAsk.reset();
        settleDialogs();
    }
}

TEST_F(AccessQuestion, EachAnswerRunsOneCallback)
{
    struct Case {
        char const* answer;
        char const* call;
    };
    // Escape counts as a refusal and runs the same callback as Nein.
    for (Case const c : { Case { "Ja", "yes" }, Case { "Nein", "no" }, Case { "Escape", "no" } }) {
        mCalls.clear();
        ask("Eva");
        answer(shownDialog(), c.answer);
        settleDialogs();
        EXPECT_EQ(mCalls, (std::map<std::string, int> { { c.call, 1 } })) << c.answer;
        EXPECT_EQ(shownDialog(), nullptr);
    }
}

TEST_F(AccessQuestion, EmptyCallbackStillCloses)
{
    mAsk = std::make_unique<AskForAccess>();
    // Only the yes callback is empty; the other two still count, so Ja falling through to either
    // would show in mCalls.
    mAsk->createAndShowWithTimeout(nullptr, askingSupporter("Eva", ""), {}, counter("no"), counter("timeout"));
    answer(shownDialog(), "Ja");
    settleDialogs();
    EXPECT_TRUE(mCalls.empty());
    EXPECT_EQ(shownDialog(), nullptr);
}

TEST_F(AccessQuestion, ThirtySecondsWithoutAnAnswerRunOnlyTheTimeOut)
{
    // Taken before the dialog exists, so the time measured from here is never shorter than its
    // timer has run.
    auto const asked = std::chrono::steady_clock::now();
    ask("Eva");
    TVXbasicDialog* const dialog = shownDialog();
    ASSERT_NE(dialog, nullptr);
    QApplication::processEvents(QEventLoop::AllEvents, 200);
    EXPECT_TRUE(mCalls.empty());
    // The timer's values are read before it is restarted with 0 ms. Its slot runs only when events
    // are processed, which the loop below does.
    expectAFreshAnswerTime(runOutAnswerTime(dialog), AskForAccess::cAnswerTimeMs, asked);
    ASSERT_TRUE(hx::test::eventually(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            return !mCalls.empty();
        },
        10000));
    // Lets anything still pending run first, so a second callback after the time-out would be
    // counted.
    settleDialogs();
    EXPECT_EQ(mCalls, (std::map<std::string, int> { { "timeout", 1 } }));
    EXPECT_EQ(shownDialog(), nullptr);
}

} // namespace
