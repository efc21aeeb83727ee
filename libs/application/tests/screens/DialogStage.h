// The dialog stage (stage/DialogStage.cpp) on the process's desktop: a case starts it, opens a
// dialog with a command, finds the dialog's window and what AT-SPI reads in it, answers as a person
// does (a click on a button, Escape, typed text) and reads the answers the dialog gave.
#pragma once

#include "hx_test/Eventually.h"
#include "hx_test/UiChecks.h"
#include "hx_test/UiSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace application::test {

hx::test::UiSession& desktop();

class DialogScreen : public ::testing::Test {
protected:
    void SetUp() override
    {
        HX_UI_READY(desktop().problem());
        HX_UI_READY(desktop().reachable(HX_DIALOG_STAGE));
        startStage();
    }
    void TearDown() override
    {
        if (mStage == nullptr)
            return;
        mStage.reset();
        // Its windows go with it.
        EXPECT_TRUE(hx::test::eventually([] { return desktop().windowTitles().empty(); }, 10000));
    }

    // A stage of its own for the case, in place of the one it had.
    void startStage()
    {
        mStage.reset();
        mEarly.clear();
        mStage = desktop().start({ HX_DIALOG_STAGE });
        ASSERT_NE(mStage, nullptr);
        ASSERT_TRUE(mStage->awaitLine("ready")) << "the dialog stage did not start";
        mStage->take();
    }

    // Sends the command and waits until the stage has carried it out.
    void open(std::string const& command)
    {
        ASSERT_TRUE(mStage->send(command));
        ASSERT_TRUE(mStage->awaitLine("shown")) << command;
        std::vector<std::string> lines = mStage->take();
        lines.erase(std::find(lines.begin(), lines.end(), "shown"));
        mEarly.insert(mEarly.end(), lines.begin(), lines.end());
    }

    // The id of the window with this title once it is there; empty after ten seconds.
    static std::string window(std::string const& title)
    {
        std::string id;
        hx::test::eventually([&] { return !(id = desktop().windowId(title)).empty(); }, 10000);
        return id;
    }
    static bool gone(std::string const& title)
    {
        return hx::test::eventually([&] { return desktop().windowId(title).empty(); }, 10000);
    }

    // What AT-SPI reads in the window with this title, once its buttons are showing.
    static std::vector<hx::test::AccessibleItem> read(std::string const& title)
    {
        return hx::test::dialogItems(desktop(), "dialog_stage", title);
    }
    static std::vector<std::string> texts(std::vector<hx::test::AccessibleItem> const& items, std::string const& role)
    {
        std::vector<std::string> found;
        for (hx::test::AccessibleItem const& item : items)
            if (item.role == role && !item.name.empty())
                found.push_back(item.name);
        return found;
    }

    // Each item a line, for a failure's message.
    static std::string described(std::vector<hx::test::AccessibleItem> const& items)
    {
        std::string lines;
        for (hx::test::AccessibleItem const& item : items)
            lines += item.role + " \"" + item.name + "\" " + std::to_string(item.width) + "x"
                + std::to_string(item.height) + "+" + std::to_string(item.x) + "+" + std::to_string(item.y) + " \""
                + item.text + "\"\n";
        return lines;
    }

    // Clicks the button with this text among what was read of a window.
    static void press(std::vector<hx::test::AccessibleItem> const& items, std::string const& button)
    {
        for (hx::test::AccessibleItem const& item : items)
            if (item.role == "push button" && item.name == button) {
                ASSERT_TRUE(desktop().click(item));
                return;
            }
        FAIL() << "no button " << button << " among\n" << described(items);
    }
    static void press(std::string const& title, std::string const& button) { press(read(title), button); }
    // Keys to the window with this title.
    static void keys(std::string const& title, std::string const& keys)
    {
        std::string const id = window(title);
        ASSERT_FALSE(id.empty()) << title;
        ASSERT_TRUE(desktop().activate(id)) << title;
        ASSERT_TRUE(desktop().key(keys));
    }
    static void typeInto(std::string const& title, std::string const& text)
    {
        std::string const id = window(title);
        ASSERT_FALSE(id.empty()) << title;
        ASSERT_TRUE(desktop().activate(id)) << title;
        ASSERT_TRUE(desktop().type(text));
    }

    // The answers the stage wrote until now, after a moment in which a second answer would show.
    std::vector<std::string> answers(int settleMs = 400)
    {
        hx::test::sleepMs(settleMs);
        std::vector<std::string> lines = mEarly;
        mEarly.clear();
        for (std::string const& line : mStage->take())
            lines.push_back(line);
        return lines;
    }
    void expectGolden(std::string const& title, std::string const& name)
    {
        std::string const id = window(title);
        ASSERT_FALSE(id.empty()) << title;
        hx::test::expectWindowAsGolden(desktop(), id, std::filesystem::path(HX_TEST_SOURCE_DIR) / "golden", name);
    }

    std::unique_ptr<hx::test::UiProgram> mStage;
    std::vector<std::string> mEarly;
};

} // namespace application::test
