#include "events/AppEventName.h"
#include "events/AppEvent.h"

#include "hx_test/TestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using application::AppEventName;

TEST(AppEventName, FiftyOneIdsHaveANameThatReadsBackAndTheOthersAreUnknown)
{
    int named = 0;
    for (int id = 990; id <= 1060; ++id) {
        std::string const text = hx::test::streamed(AppEventName(id));
        if (text.rfind("unknown AppEventName id (", 0) == 0) {
            EXPECT_EQ(text, "unknown AppEventName id (" + std::to_string(id) + ")");
            continue;
        }
        ++named;
        EXPECT_GE(id, 1001) << text;
        EXPECT_LE(id, 1053) << text;
        std::istringstream in(text);
        AppEventName read = AppEventName(0);
        EXPECT_TRUE(in >> read) << text;
        EXPECT_EQ(read, id) << text;
    }
    EXPECT_EQ(named, 51);
}

TEST(AppEventName, TextFormCases)
{
    struct Row {
        int id;
        char const* text;
    };
    Row const written[] = {
        { 1001, "CLOSE_VIEW_EVENT" },
        { 1019, "UI_MINIMZE" },
        { 1026, "CHAT_GLOBAL_AMOUT_CHANGE" },
        { 1050, "CREATE_NEW_PRESENTATION" },
        { 1051, "unknown AppEventName id (1051)" },
        { 1052, "unknown AppEventName id (1052)" },
        { 1053, "APP_STARTS_TO_SHUT_DOWN" },
        { 1054, "unknown AppEventName id (1054)" },
    };
    for (Row const& row : written)
        EXPECT_EQ(hx::test::streamed(AppEventName(row.id)), row.text);

    struct ReadRow {
        char const* text;
        bool ok;
        int id; // what the target holds afterwards; it starts as 1001
    };
    ReadRow const read[] = {
        { "UI_MINIMZE", true, 1019 },
        { "  UI_RESTORE next", true, 1018 },
        { "ui_minimze", false, 1001 },
        { "UI_Minimze", false, 1001 },
        { "UI_MINIMIZE", false, 1001 },
        { "UI_MINIMZ", false, 1001 },
        { "1019", false, 1001 },
        { "", false, 1001 },
    };
    for (ReadRow const& row : read) {
        std::istringstream in(row.text);
        AppEventName id = application::CLOSE_VIEW_EVENT;
        in >> id;
        EXPECT_EQ(!in.fail(), row.ok) << row.text;
        EXPECT_EQ(id, row.id) << row.text;
    }
}

TEST(AppEvent, CloneCopiesIdAndPayload)
{
    using Connect = application::AppEvent<application::CONNECT_TO_EVENT, std::string, int>;
    auto event = Connect::create("12345678", 7);
    std::unique_ptr<application::AbstractAppEvent> copy(event->clone());
    EXPECT_NE(copy.get(), event.get());
    EXPECT_EQ(copy->type(), QEvent::Type(application::CONNECT_TO_EVENT));
    auto* typed = static_cast<Connect*>(copy.get());
    EXPECT_EQ(typed->mValue1, "12345678");
    EXPECT_EQ(typed->mValue2, 7);
    event->mValue1 = "changed";
    EXPECT_EQ(typed->mValue1, "12345678") << "the copy holds its own payload";
}

} // namespace
