// The customer module without a session ID: the person types the company ID his supporter gave,
// fills the request form and sends it; the waiting view shows what he sent while the stand-in's
// request list of the company holds the request with it. The supporter reserves it, and the person
// waits on; he takes it: the in-session page with his name, and after his close the summary and
// the program's end. Started again, the program offers the company ID it kept; a second request is
// taken and let go again (neither assigned nor reserved), which brings the waiting view back, and
// withdrawn while waiting it leaves the company's list and brings the start screen back. The second
// request is typed in letters of several scripts; the store and the supporter hold them as typed.
#include "E2eFlow.h"
#include "E2eStep.h"
#include "E2eWorld.h"
#include "ScreenPixel.h"

#include "domainmodel/ServerDO.h"

#include "hx_test/Eventually.h"
#include "hx_test/TypedTexts.h"
#include "hx_test/UiChecks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using e2e::cFoundBorder;
using e2e::cMainTitle;
using e2e::E2eStep;
using e2e::itemNamed;
using e2e::listed;
using hx::test::AccessibleItem;
using hx::test::TestPeer;

// What the person writes into the request form.
struct Sender {
    std::string company;
    std::string name;
    std::string phone;
    std::string description;
};

bool showing(std::vector<AccessibleItem> const& items, std::string const& role, std::string const& name)
{
    return itemNamed(items, role, name).width > 0;
}

// The supporter's name on the in-session page, not in an access question that may stand before it.
bool onTheSessionPage(AccessibleItem const& item)
{
    return item.name.find("Rita") != std::string::npos && item.window != "Zugriffsanfrage";
}

class CompanyRequestFlow : public e2e::E2eFlow {
protected:
    // The company's public number as the supporter tells it: "F 123 456 7890".
    std::string spokenCompanyId() const
    {
        std::string const prefix = "CompanyAccountName~";
        std::string const number = mWorld->accountNumber().substr(prefix.size());
        return "F " + number.substr(0, 3) + " " + number.substr(3, 3) + " " + number.substr(6);
    }
    // The supporter's company account's name: "company-1" of "CompanyAccount~company-1".
    std::string companyName() const { return mWorld->account().substr(mWorld->account().find('~') + 1); }
    // The requests the stand-in's list of the supporter's company holds now.
    std::set<std::string> listedRequests()
    {
        std::string const list = application::test::standInEntry(mWorld->rpc(), "Inquiries~" + companyName());
        std::set<std::string> found;
        std::regex const identity(R"re(\\?"(Inquiry~[^"\\]+)\\?")re");
        for (auto match = std::sregex_iterator(list.begin(), list.end(), identity); match != std::sregex_iterator();
             ++match)
            found.insert((*match)[1].str());
        return found;
    }
    // The company-ID step, reached from the start screen once connected; the field's text is what
    // the program put there itself.
    AccessibleItem companyIdStep(E2eStep& step)
    {
        std::vector<AccessibleItem> items = shownWith("label", "Willkommen im Riduve-Rozav", 60000);
        EXPECT_TRUE(showing(items, "label", "Willkommen im Riduve-Rozav")) << listed(items);
        step.recordShowing({ "Willkommen im Riduve-Rozav" });
        items = shownWith("push button", "Support-Anfrage");
        EXPECT_TRUE(desktop().click(itemNamed(items, "push button", "Support-Anfrage")));
        items = shownWith("push button", "Erstellen");
        EXPECT_TRUE(showing(items, "label", "Firmen-ID")) << listed(items);
        step.recordShowing({ "Firmen-ID", "Erstellen", "Fernwartung", "Support-Anfrage" });
        AccessibleItem const field = itemNamed(items, "text", "");
        EXPECT_GT(field.width, 0) << listed(items);
        return field;
    }
    // "Erstellen" once the field's border tells that the company is known, then the request form
    // filled with `sender` and sent.
    void sendForm(AccessibleItem const& companyField, Sender const& sender, E2eStep& step)
    {
        fs::path const shot = step.file("border.png");
        std::string border;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                return (border
                           = e2e::pixelAt(desktop(), companyField.x, companyField.y + companyField.height / 2, shot))
                    == cFoundBorder;
            },
            30000))
            << "the company-ID field's border is " << border;
        std::vector<AccessibleItem> items = shownWith("push button", "Erstellen");
        ASSERT_TRUE(desktop().click(itemNamed(items, "push button", "Erstellen")));
        items = shownWith("push button", "Senden");
        for (char const* text : { "Absender", "Firma*", "Name*", "Telefon*", "Support-Anfrage", "* Pflichtfelder" })
            EXPECT_TRUE(showing(items, "label", text)) << text << " among\n" << listed(items);
        EXPECT_TRUE(showing(items, "push button", "Abbrechen")) << listed(items);
        // Company, name, telephone and the description, from the top.
        std::vector<AccessibleItem> fields;
        std::copy_if(items.begin(), items.end(), std::back_inserter(fields),
            [](AccessibleItem const& item) { return item.role == "text" && item.window == cMainTitle; });
        std::sort(fields.begin(), fields.end(), [](auto const& a, auto const& b) { return a.y < b.y; });
        ASSERT_EQ(fields.size(), 4u) << listed(items);
        std::vector<std::string> const texts { sender.company, sender.name, sender.phone, sender.description };
        // One field at a time: typed once it has the focus, the next clicked once it holds its
        // whole text. Keys and clicks reach the program on ways of their own (every key passes
        // the accessibility bus first), so one may overtake the other.
        auto const holds = [](std::vector<AccessibleItem> const& shown, std::string const& text) {
            return std::any_of(shown.begin(), shown.end(),
                [&](AccessibleItem const& item) { return item.role == "text" && item.text == text; });
        };
        for (size_t i = 0; i < fields.size(); ++i) {
            ASSERT_TRUE(desktop().click(fields[i]));
            auto const focused = [&](AccessibleItem const& item) {
                return item.role == "text" && item.focused && item.x == fields[i].x && item.y == fields[i].y;
            };
            items = shownWhen([&](auto const& shown) { return std::any_of(shown.begin(), shown.end(), focused); });
            ASSERT_TRUE(std::any_of(items.begin(), items.end(), focused)) << "field " << i << "\n" << listed(items);
            ASSERT_TRUE(desktop().type(texts[i]));
            items = shownWhen([&](auto const& shown) { return holds(shown, texts[i]); });
        }
        for (std::string const& text : texts)
            EXPECT_TRUE(holds(items, text)) << text << " typed into the form\n" << listed(items);
        std::vector<std::string> shown { "Absender", "Firma*", "Name*", "Telefon*", "* Pflichtfelder", "Senden",
            "Abbrechen" };
        shown.insert(shown.end(), texts.begin(), texts.end());
        step.recordShowing(shown);
        ASSERT_TRUE(desktop().click(itemNamed(items, "push button", "Senden")));
    }
    // The waiting view over the request `sender` sent; its items.
    std::vector<AccessibleItem> waitingView(Sender const& sender, E2eStep& step)
    {
        std::vector<AccessibleItem> const items = shownWith("push button", "Support-Anfrage zurückziehen", 60000);
        std::vector<std::string> const labels { "Absender", sender.company, sender.name, sender.phone,
            "Support-Anfrage", "Ihre Support-Anfrage wurde erfolgreich versendet.",
            "Damit Ihr Supporter Sie direkt kontaktieren kann halten Sie das Riduve-Rozav geöffnet!",
            "Anfrage nicht mehr aktuell?" };
        for (std::string const& text : labels)
            EXPECT_TRUE(showing(items, "label", text)) << text << " among\n" << listed(items);
        std::vector<std::string> shown = labels;
        shown.insert(shown.end(), { "Support-Anfrage zurückziehen", sender.description });
        step.recordShowing(shown);
        EXPECT_TRUE(std::any_of(items.begin(), items.end(),
            [&](AccessibleItem const& item) { return item.role == "text" && item.text == sender.description; }))
            << "the description\n"
            << listed(items);
        return items;
    }
    // The in-session page with the supporter's name, recorded in `step`; its items, empty (and a
    // failed test) when it did not show.
    std::vector<AccessibleItem> inSessionPage(E2eStep& step)
    {
        std::vector<AccessibleItem> const items
            = shownWhen([&](auto const& i) { return std::any_of(i.begin(), i.end(), onTheSessionPage); }, 60000);
        EXPECT_TRUE(std::any_of(items.begin(), items.end(), onTheSessionPage))
            << "the supporter's name on the in-session page\n"
            << listed(items);
        if (!std::any_of(items.begin(), items.end(), onTheSessionPage))
            return {};
        step.recordShowing({ "Ihr Supporter:", "Rita" });
        return items;
    }
    // What `sender` sent reached the store whole, and the supporter's program reads it so: the
    // sender in the request's client information, the form's title, the description in the
    // request's description object.
    void senderArrived(std::string const& request, Sender const& sender)
    {
        std::string const record = application::test::standInEntry(mWorld->rpc(), request);
        std::string const client
            = "\n" + application::test::jqOutput(".cClientInformation // \"[]\" | fromjson | .. | strings", record);
        for (std::string const& text : { sender.company, sender.name, sender.phone })
            EXPECT_NE(client.find("\n" + text + "\n"), std::string::npos) << text << " in the request\n" << record;
        EXPECT_EQ(application::test::withoutLineEnd(application::test::jqOutput(".DescriptionTitle // \"\"", record)),
            "Support-Anfrage")
            << record;
        std::string const description
            = application::test::withoutLineEnd(application::test::jqOutput(".Description // \"\"", record));
        ASSERT_FALSE(description.empty()) << record;
        std::string const described = application::test::standInEntry(mWorld->rpc(), description);
        EXPECT_EQ(application::test::withoutLineEnd(application::test::jqOutput(".Description // \"\"", described)),
            sender.description)
            << description << ": " << described;
        EXPECT_EQ(peerWords("request-sender " + TestPeer::encode(request)),
            (std::vector<std::string> {
                sender.company, sender.name, sender.phone, "Support-Anfrage", sender.description }))
            << "as the supporter reads the request";
    }
    // The display names of the request's reserving, assigned and last assigned supporter as the
    // store holds them ("-" for none).
    std::string owners(std::string const& request)
    {
        return application::test::withoutLineEnd(application::test::jqOutput(
            "[.cReservedBy, .cAssignedTo, .cLastAssignedTo] | map(if . then fromjson | .[0][1][6] else \"-\" end)"
            " | join(\" \")",
            application::test::standInEntry(mWorld->rpc(), request)));
    }
    // The one request the company's list holds beside `before`; empty (and a failed test) when
    // there is not exactly one.
    std::string sentRequest(std::set<std::string> const& before)
    {
        std::vector<std::string> added;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                added.clear();
                for (std::string const& request : listedRequests())
                    if (before.count(request) == 0)
                        added.push_back(request);
                return added.size() == 1;
            },
            30000))
            << added.size() << " new requests in the company's list";
        return added.size() == 1 ? added[0] : std::string();
    }
};

TEST_F(CompanyRequestFlow, ARequestSentWithTheCompanyIdIsTakenAndASecondOneWithdrawnWhileWaiting)
{
    Sender const first { "Kunde AG", "Ute Beispiel", "030 1234567", "Der Drucker druckt nicht." };
    std::string request;
    {
        E2eStep step(desktop(), "customer-8-form");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        ASSERT_FALSE(mWorld->awaitWindow(cMainTitle).empty()) << "no start screen";
        AccessibleItem const field = companyIdStep(step);
        ASSERT_GT(field.width, 0);
        ASSERT_TRUE(desktop().click(field));
        ASSERT_TRUE(desktop().type(spokenCompanyId()));
        std::set<std::string> const before = listedRequests();
        ASSERT_NO_FATAL_FAILURE(sendForm(field, first, step));
        request = sentRequest(before);
        ASSERT_FALSE(request.empty());
    }
    {
        E2eStep step(desktop(), "customer-8-waiting");
        waitingView(first, step);
        ASSERT_NO_FATAL_FAILURE(senderArrived(request, first));
    }
    {
        E2eStep step(desktop(), "customer-8-reserved");
        // Reserved for the supporter, who is not assigned by it: the person waits on.
        ASSERT_EQ(mWorld->peer().call("request-reserve " + TestPeer::encode(request)), "ok");
        std::string held;
        EXPECT_TRUE(hx::test::eventually([&] { return (held = owners(request)) == "Rita - -"; }, 30000))
            << "reserving, assigned and last assigned supporter: " << held;
        std::this_thread::sleep_for(std::chrono::seconds(5));
        std::vector<AccessibleItem> const items = waitingView(first, step);
        EXPECT_FALSE(std::any_of(items.begin(), items.end(),
            [](AccessibleItem const& item) { return item.name.find("Rita") != std::string::npos; }))
            << "the in-session page for a reserved request\n"
            << listed(items);
    }
    {
        E2eStep step(desktop(), "customer-8-session");
        std::vector<std::string> const taken = peerWords("request-take " + TestPeer::encode(request));
        ASSERT_EQ(taken.size(), 1u) << "the session of the taken request";
        std::vector<AccessibleItem> const items = inSessionPage(step);
        EXPECT_FALSE(showing(items, "push button", "Support-Anfrage zurückziehen")) << listed(items);
        // What the person's computer offers the supporter for its files is a secret of the run.
        EXPECT_EQ(e2e::filesLoginMadeSecret(*mWorld, request).size(), 5u);
    }
    {
        E2eStep step(desktop(), "customer-8-end");
        ASSERT_EQ(
            mWorld->peer().call("request-close " + TestPeer::encode(companyName()) + " " + TestPeer::encode(request)),
            "ok");
        auto const summary = [](auto const& i) {
            return std::any_of(i.begin(), i.end(),
                [](AccessibleItem const& item) { return item.name.rfind("Zusammenfassung vom ", 0) == 0; });
        };
        std::vector<AccessibleItem> const items = shownWhen(summary, 60000);
        EXPECT_TRUE(summary(items)) << "the summary\n" << listed(items);
        EXPECT_TRUE(showing(items, "label", "Fernzugriff beendet")) << listed(items);
        step.recordShowing({ "Zusammenfassung vom ", "Fernzugriff beendet" });
        std::string const window = mWorld->awaitWindow(cMainTitle);
        ASSERT_FALSE(window.empty());
        ASSERT_EQ(
            hx::test::runTool({ "env", "DISPLAY=" + desktop().display(), "wmctrl", "-i", "-c", window }).status, 0);
        EXPECT_EQ(mProgram->exitCode(60000), 0) << "the program's end after the summary";
    }
    // Typed in letters of several scripts, beyond Latin-1 and beyond UTF-16's first plane.
    std::string const typed = std::string(hx::test::cTypedTexts[1]) + " " + hx::test::cTypedTexts[2];
    Sender const second { typed + " AG", hx::test::cTypedTexts[0], std::string("030 ") + hx::test::cTypedTexts[3],
        "Hat sich erledigt, " + std::string(hx::test::cTypedTexts[0]) + ": " + typed + " " + hx::test::cTypedTexts[3] };
    {
        E2eStep step(desktop(), "customer-8-again");
        mProgram = mWorld->startProgram();
        ASSERT_NE(mProgram, nullptr);
        ASSERT_FALSE(mWorld->awaitWindow(cMainTitle).empty()) << "no start screen";
        AccessibleItem const field = companyIdStep(step);
        ASSERT_GT(field.width, 0);
        EXPECT_EQ(field.text, spokenCompanyId()) << "the company ID kept from the first request";
        step.recordShowing({ spokenCompanyId() });
        std::set<std::string> const before = listedRequests();
        ASSERT_NO_FATAL_FAILURE(sendForm(field, second, step));
        request = sentRequest(before);
        ASSERT_FALSE(request.empty());
        waitingView(second, step);
        ASSERT_NO_FATAL_FAILURE(senderArrived(request, second));
    }
    {
        E2eStep step(desktop(), "customer-8-released");
        // Taken, then let go: neither assigned nor reserved, the request waits for a supporter
        // again, and so does the person.
        std::vector<std::string> const taken = peerWords("request-take " + TestPeer::encode(request));
        ASSERT_EQ(taken.size(), 1u) << "the session of the taken request";
        ASSERT_FALSE(inSessionPage(step).empty());
        ASSERT_EQ(mWorld->peer().call("request-release " + TestPeer::encode(request)), "ok");
        std::string held;
        EXPECT_TRUE(hx::test::eventually([&] { return (held = owners(request)) == "- - -"; }, 30000))
            << "reserving, assigned and last assigned supporter: " << held;
        std::vector<AccessibleItem> const items = waitingView(second, step);
        EXPECT_TRUE(showing(items, "push button", "Support-Anfrage zurückziehen")) << listed(items);
        EXPECT_FALSE(std::any_of(items.begin(), items.end(), onTheSessionPage)) << "the in-session page stays\n"
                                                                                << listed(items);
    }
    {
        E2eStep step(desktop(), "customer-8-withdrawn");
        std::vector<AccessibleItem> items = shownWith("push button", "Support-Anfrage zurückziehen");
        ASSERT_TRUE(desktop().click(itemNamed(items, "push button", "Support-Anfrage zurückziehen")));
        items = shownWhen([](auto const& shown) {
            AccessibleItem const yes = itemNamed(shown, "push button", "Ja");
            return yes.width > 0 && yes.window == "Supportfall abschließen";
        });
        AccessibleItem const yes = itemNamed(items, "push button", "Ja");
        ASSERT_EQ(yes.window, "Supportfall abschließen") << listed(items);
        EXPECT_TRUE(
            showing(items, "label", "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?"))
            << listed(items);
        step.recordShowing({ "Supportfall abschließen",
            "Wollen Sie Ihre Supportanfrage wirklich beenden und unwiderruflich schließen?", "Ja" });
        ASSERT_TRUE(desktop().click(yes));
        // Back on the start screen.
        items = shownWhen([](auto const& shown) {
            return !showing(shown, "push button", "Support-Anfrage zurückziehen")
                && (showing(shown, "push button", "Starten") || showing(shown, "push button", "Erstellen"));
        });
        EXPECT_FALSE(showing(items, "push button", "Support-Anfrage zurückziehen")) << listed(items);
        EXPECT_TRUE(showing(items, "push button", "Starten") || showing(items, "push button", "Erstellen"))
            << "the start screen again\n"
            << listed(items);
        step.recordShowing({ "Fernwartung", "Support-Anfrage" });
        // Withdrawn is closed: the supporter's next pass over the company's list moves it into the
        // archive.
        std::string state;
        EXPECT_TRUE(hx::test::eventually(
            [&] {
                return (state = application::test::withoutLineEnd(application::test::jqOutput(
                            ".ExplicitState // \"\"", application::test::standInEntry(mWorld->rpc(), request))))
                    == "[1]";
            },
            30000))
            << "the withdrawn request's state: " << state;
        EXPECT_EQ(peerWords("archive-pass " + TestPeer::encode(companyName())), std::vector<std::string> { "0" });
        EXPECT_TRUE(hx::test::eventually([&] { return listedRequests().count(request) == 0; }, 30000))
            << request << " is still in the company's list";
        std::string const archive = application::test::standInEntry(mWorld->rpc(), "InquiriesArchive~" + companyName());
        EXPECT_NE(archive.find(application::dm::ServerDO::createKey(request)), std::string::npos) << archive;
    }
}

} // namespace
