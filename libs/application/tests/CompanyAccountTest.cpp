/*
 * Exercises the account object that keeps a company's settings as keys of a server object. Stored
 * keys go in through fresh() before creation ends, or through the setters; tests then look at the
 * raw text of a key and at the typed getter, so format and default are fixed separately. Some
 * settings come from the local settings of the process instead, chosen by the supporter's role and
 * a lock. Further tests follow the supporter lists, from login properties and announced addresses,
 * and the start configuration built from account, supporter, computer and settings.
 */
#include "FakeRpcService.h"
#include "LocalSettings.h"

#include "hx_test/Workers.h"

#include "domainmodel/authentication/AssignedComputer.h"
#include "domainmodel/authentication/CompanyAccount.h"
#include "domainmodel/session/RemoteAccessConfigurationValue.h"
#include "domainmodel/user/Supporter.h"
#include "network/KeyValueService.h"
#include "rpc/ArgCoding.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using application::dm::CompanyAccount;
using application::dm::Identity;
using application::dm::ServerDO;
using application::dm::Supporter;
using application::service::DO_Repository;
using application::test::LocalSettings;
using Keys = ServerDO::Keys;
using service::SupporterDescriptionValue;

// Compared byte for byte with the terms of a new account, so wording, markup and the encoding of
// the umlauts have to match. The angle brackets around the placeholder are HTML entities, since
// the terms are markup.
std::string const cDefaultTerms = "Mit der Zustimmung zum Online-Support erklären Sie sich mit den folgenden "
                                  "Support-Bedingungen einverstanden:<br><br>&lt;Geben Sie hier Ihre "
                                  "persönlichen Support-Bedingungen an&gt;";

// roles is a sum of bits as the role table below uses them: 1 local administrator, 2 supporter, 4
// supporter administrator, so 3 is the first two together. The phone number is derived from the
// account.
SmartPtr<Supporter> supporter(std::string const& address, std::string const& account, std::string const& email,
    int32_t roles, std::string const& display = "")
{
    SmartPtr<Supporter> made(new Supporter());
    made->setForeignCopy(true);
    made->setAddr(address);
    made->set(display, account, email, "+49 " + account, roles);
    return made;
}

// The constructor takes the display name first and the account second, the reverse of this
// helper's order.
SmartPtr<SupporterDescriptionValue> description(std::string const& account, std::string const& display)
{
    return SmartPtr<SupporterDescriptionValue>(new SupporterDescriptionValue(display, account, "", service::supporter));
}

// Writes each entry as "account=display name" in list order and keeps duplicates, so that order
// and repetition can be compared. What description() passes as the account is found in mEmail.
std::vector<std::string> accounts(CompanyAccount::SupporterList const& list)
{
    std::vector<std::string> names;
    for (auto const& entry : list)
        names.push_back(entry->mEmail + "=" + entry->mName);
    return names;
}

// A new account "CompanyAccount~A1" of an isolated facade whose settings object is LocalSettings,
// on a thread object, as on the domain model's thread.
struct CompanyAccountTest : testing::Test {
    CompanyAccountTest()
    {
        run([&] {
            services = std::make_unique<service::ServiceRepository>();
            facade.reset(DO_Repository::createIsolated_Repository(services.get()));
            // Has to come before instance() is called below: the facade then makes this type when
            // asked for the configuration, and the static cast to LocalSettings depends on that.
            facade->localRepo()->creator().registerType<LocalSettings>();
            settings
                = hx::smart_ptr::static_pointer_cast<LocalSettings>(facade->instance<application::dm::Configuration>());
            // Comes last because fresh() gives the account the facade. With nothing stored, the
            // account writes its default terms during creation.
            account = fresh({});
        });
    }
    ~CompanyAccountTest() override
    {
        // Account and settings are released before the facade, and the facade before the services
        // whose plain pointer it was given. This runs on the thread that made them.
        run([&] {
            account->onShutdownBegin();
            account = nullptr;
            settings = nullptr;
            facade.reset();
            services.reset();
        });
    }
    void run(std::function<void()> const& body) { hx::test::runOn(thread, body); }

    // An account that already holds `stored` when its creation ends, as one found on the server.
    SmartPtr<CompanyAccount> fresh(ServerDO::Values const& stored)
    {
        SmartPtr<CompanyAccount> made(new CompanyAccount());
        made->setRepository(facade.get());
        made->setIdentity("CompanyAccount~A1");
        // The stored values have to be in place before onCreationDone(), which writes the default
        // terms when there are none. The other way round, an account found with terms would be
        // treated as a new one. Whoever calls fresh() also ends the account with
        // onShutdownBegin().
        made->combine(stored, "1.0");
        made->onCreationDone();
        return made;
    }

    // Declared first and so destroyed last, after the objects that are used on it.
    hx::test::Worker thread { "domain model" };
    std::unique_ptr<service::ServiceRepository> services;
    std::unique_ptr<DO_Repository> facade;
    SmartPtr<LocalSettings> settings;
    SmartPtr<CompanyAccount> account;
};

TEST_F(CompanyAccountTest, ANewAccountGetsOnlyTheTermsAndReadsTheOtherDefaults)
{
    run([&] {
        // Creation writes these two keys. The other defaults checked below are the getters'
        // answers to absent keys and leave no trace among the stored values.
        EXPECT_EQ(account->get(), (Keys { "CompanyAGBs~CompressedAGB_Content", "CompanyAGBs~isActive" }));
        EXPECT_EQ(account->get("CompanyAGBs~isActive"), "0");
        EXPECT_FALSE(account->AGBsAreActive());
        EXPECT_EQ(account->companyAGBs(), cDefaultTerms);
        EXPECT_TRUE(account->isRHAccessByPasswordDefault());
        // 17 is the policy for monitor and local input left on and the wallpaper turned off, the
        // first row of the policy test.
        EXPECT_EQ(account->ioDevicePolicy(), 17u);
        EXPECT_EQ(account->sessionEndPolicy(), 0u);
        EXPECT_FALSE(account->isRemoteHostUserIsLockedAtSessionEnd());
        EXPECT_FALSE(account->isRemoteHostUserIsLoggedOutAtSessionEnd());
        EXPECT_EQ(account->name(), "");
        EXPECT_EQ(account->email(), "");
        EXPECT_EQ(account->guestRozavColor(), "#393a42");
        EXPECT_EQ(account->guestRozavTextColor(), "#eaeaea");
        EXPECT_TRUE(account->getHintGuestOnSessionRecording());
        EXPECT_FALSE(account->isAutomaticRecordingStart());
        EXPECT_FALSE(account->showCustomAdScreenAtClient());
        EXPECT_FALSE(account->documentationSettingsAreSetToLocked());
        EXPECT_TRUE(account->registeredSupporters().empty());
        EXPECT_EQ(std::string(account->companyAccountNameIdentity()), "");

        // An account found with its terms keeps them.
        SmartPtr<CompanyAccount> const found
            = fresh({ { "CompanyAGBs~isActive", "1" }, { "CompanyAGBs~CompressedAGB_Content", "kept" } });
        // The stored "kept" is not the form the setter writes, yet creation leaves it alone: the
        // key's presence counts, not its content. Nothing is pending either, so taking up an
        // existing account sends no write.
        EXPECT_EQ(found->get("CompanyAGBs~isActive"), "1");
        EXPECT_EQ(found->get("CompanyAGBs~CompressedAGB_Content"), "kept");
        EXPECT_FALSE(found->changesNotYetSent());
        found->onShutdownBegin();
    });
}

TEST_F(CompanyAccountTest, TheIoDevicePolicyFollowsTheThreeInputDefaults)
{
    // The numbers add up from 1: plus 4 if the monitor is off, otherwise plus 2 if the local input
    // is off, and plus 16 if the wallpaper is off. Monitor, input and wallpaper off give 1 + 4 +
    // 16 = 21, the same as without the input, which adds nothing once the monitor is off.
    struct Case {
        bool monitorOff;
        bool inputOff;
        bool wallpaperOff;
        uint32_t policy;
    } const cases[] = {
        { false, false, true, 17 },
        { true, true, true, 21 },
        { true, false, true, 21 },
        { false, true, true, 19 },
        { false, true, false, 3 },
        { true, true, false, 5 },
        { false, false, false, 1 },
    };
    run([&] {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::to_string(c.policy));
            SmartPtr<CompanyAccount> const made = fresh({});
            // The three switches are set explicitly in both directions, so no row leans on a
            // default.
            c.monitorOff ? made->turnOffMonitorAtDefault() : made->leaveMonitorOnAtDefault();
            c.inputOff ? made->turnOffLocalInputAtDefault() : made->leaveLocalInputOnAtDefault();
            c.wallpaperOff ? made->turnOffWallpaperAtDefault() : made->leaveWallpaperOnAtDefault();
            EXPECT_EQ(made->ioDevicePolicy(), c.policy);
            made->onShutdownBegin();
        }
    });
}

TEST_F(CompanyAccountTest, ComparingSettersWriteOnlyAChangeTheOthersAlwaysWrite)
{
    run([&] {
        account->leaveMonitorOnAtDefault();
        account->leaveLocalInputOnAtDefault();
        account->accessRHByPasswordDefault();
        // The 2 are the keys of the terms. These setters compare with what the getter answers,
        // default included, so setting a default creates no key.
        EXPECT_EQ(account->get().size(), 2u) << "absent keys already read as these values";

        account->turnOffMonitorAtDefault();
        // A switch is stored as a JSON array with one element, not as a bare word.
        EXPECT_EQ(account->get("RemoteHostDefault~TurnOffMonitor"), "[true]");
        uint32_t const before = account->currentTransaction();
        account->turnOffMonitorAtDefault();
        // The same transaction number after the second call shows that the repetition queued
        // nothing.
        EXPECT_EQ(account->currentTransaction(), before);

        account->accessRHBySupportPermissionDefault();
        EXPECT_EQ(account->get("RemoteHostDefault~AccessPolicy"), "[0]");
        EXPECT_FALSE(account->isRHAccessByPasswordDefault());

        // Absent reads true, yet the key is written.
        account->turnOffWallpaperAtDefault();
        // This setter writes without comparing, so the default turns into an explicit key.
        EXPECT_EQ(account->get("RemoteHostDefault~TurnOffWallpaper"), "[true]");
    });
}

TEST_F(CompanyAccountTest, EachSetterStoresItsForm)
{
    // The raw text is checked beside the reading back because other processes share these keys: a
    // setter and getter that agreed on a different form would pass a mere round trip.
    struct Case {
        std::function<void(CompanyAccount&)> write;
        std::string key;
        std::string stored;
        std::function<bool(CompanyAccount const&)> readsBack;
    } const cases[] = {
        { [](CompanyAccount& a) { a.AGBsAreActive(true); }, "CompanyAGBs~isActive", "1",
            [](CompanyAccount const& a) { return a.AGBsAreActive(); } },
        { [](CompanyAccount& a) { a.namedByUser("Acme ~ GmbH"); }, "UsrDefinedCompanyName", "Acme ~ GmbH",
            [](CompanyAccount const& a) { return a.name() == "Acme ~ GmbH"; } },
        { [](CompanyAccount& a) { a.email("it@acme.example"); }, "CompanyEmail", "it@acme.example",
            [](CompanyAccount const& a) { return a.email() == "it@acme.example"; } },
        { [](CompanyAccount& a) { a.guestRozavColor("#010203"); }, "GuestRozavColor", "#010203",
            [](CompanyAccount const& a) { return a.guestRozavColor() == "#010203"; } },
        { [](CompanyAccount& a) { a.showCustomAdScreenAtClient(true); }, "GuestEndSplashScreenActivation", "[true]",
            [](CompanyAccount const& a) { return a.showCustomAdScreenAtClient(); } },
        { [](CompanyAccount& a) { a.lockRemoteHostUserAtSessionEnd(); }, "PostSessionPolicy", "[1]",
            [](CompanyAccount const& a) { return a.isRemoteHostUserIsLockedAtSessionEnd(); } },
        { [](CompanyAccount& a) { a.logoutRemoteHostUserAtSessionEnd(); }, "PostSessionPolicy", "[2]",
            [](CompanyAccount const& a) { return a.isRemoteHostUserIsLoggedOutAtSessionEnd(); } },
        { [](CompanyAccount& a) { a.setHintGuestOnSessionRecording(false); }, "HintGuestOnSessionRecording", "[false]",
            [](CompanyAccount const& a) { return !a.getHintGuestOnSessionRecording(); } },
        { [](CompanyAccount& a) { a.setSessionRecordingStartAutomatically(true); }, "AutomaticRecordingStart", "[true]",
            [](CompanyAccount const& a) { return a.isAutomaticRecordingStart(); } },
        { [](CompanyAccount& a) { a.set(application::dm::CompanyAccountNameIdentity("4711")); },
            "CompanyAccountNameIdentity", "CompanyAccountName~4711",
            [](CompanyAccount const& a) {
                return std::string(a.companyAccountNameIdentity()) == "CompanyAccountName~4711";
            } },
    };
    run([&] {
        for (Case const& c : cases) {
            SCOPED_TRACE(c.key);
            // A new account per row, since rows can share a key: locking and logging out at the
            // session's end are the values 1 and 2 of one policy and replace one another.
            SmartPtr<CompanyAccount> const made = fresh({});
            c.write(*made);
            // Texts and identities are stored plain, switches and numbers in an array of one
            // element. The switch of the terms is the exception with a plain "1".
            EXPECT_EQ(made->get(c.key), c.stored);
            EXPECT_TRUE(c.readsBack(*made));
            made->onShutdownBegin();
        }
        // The page is stored as an array within the array, hence the two brackets. The rest of the
        // text is left open, and the value read back has to equal the one written.
        application::dm::SplashScreenUrlValue const page(
            application::dm::Url(sl::Url("https://acme.example/bye")), hx::Point { 640, 480 }, 7);
        account->guestFinishSplashScreen(page);
        EXPECT_EQ(account->get("GuestEndSplashScreen").substr(0, 2), "[[");
        EXPECT_TRUE(account->guestFinishSplashScreen().equals(page));
    });
}

// The role rules of the documentation settings, with the local settings holding comments on and
// "/local", and the team's keys holding comments off and "/team".
TEST_F(CompanyAccountTest, TheRoleDecidesBetweenTheTeamsKeyAndTheLocalSetting)
{
    // Names the side a row expects to be read or written: the team's key in the account or the
    // settings of this process.
    enum Source { Team, Local };
    // The rows follow a few rules. Comments are read locally if the roles include bit 1, and
    // written to the team where allowedForTeam is true. The log path is the team's if the settings
    // are locked and bit 1 is absent. Role 4 is the one that can change the lock, and the one that
    // writes the team's path, the latter just while locked.
    struct Case {
        char const* what;
        int32_t roles;
        bool locked;
        bool lockedForSupporter;
        bool allowedForTeam;
        Source commentRead;
        Source commentWrite;
        std::string logPath;
        Source logWrite;
        bool changesLock;
    } const cases[] = {
        { "local admin, locked", 1, true, false, false, Local, Local, "/local", Local, false },
        { "local admin, open", 1, false, false, false, Local, Local, "/local", Local, false },
        { "supporter, locked", 2, true, true, false, Team, Local, "/team", Local, false },
        { "supporter, open", 2, false, false, true, Team, Team, "/local", Local, false },
        { "supporter admin, locked", 4, true, false, true, Team, Team, "/team", Team, true },
        { "supporter admin, open", 4, false, false, true, Team, Team, "/local", Local, true },
        { "supporter and local admin, locked", 3, true, false, true, Local, Team, "/local", Local, false },
        { "no role, open", 0, false, false, false, Team, Local, "/local", Local, false },
        { "no role, locked", 0, true, true, false, Team, Local, "/team", Local, false },
    };
    run([&] {
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            // Team and local values are opposites, comments off against on and "/team" against
            // "/local", so a value read tells where it came from.
            SmartPtr<CompanyAccount> const made
                = fresh({ { "DocumentationSettingsLocked", c.locked ? "[true]" : "[false]" },
                    { "SessionStartCommentActive", "[false]" }, { "SessionLogPath", "/team" } });
            SmartPtr<Supporter> const who = supporter("homeA/Supporter~1", "s@acme.example", "", c.roles);
            settings->startComments = true;
            // Off before the request below, while the account has no key for the end comments yet.
            // Whichever side turns true is the one that was written.
            settings->endComments = false;
            settings->logFolder = "/local";

            EXPECT_EQ(made->documentationSettingsLockedForSupporter(who), c.lockedForSupporter);
            EXPECT_EQ(made->isAllowedToSetSettingsForTeam(who), c.allowedForTeam);
            // The local switch is on and the team's is off, so true means that the local one was
            // read.
            EXPECT_EQ(made->areSessionStartCommentsRequested(who), c.commentRead == Local);
            EXPECT_EQ(made->sessionLogPathForSupporter(who), c.logPath);

            made->requestSessionEndComments(who);
            EXPECT_EQ(made->get("SessionFinishCommentActive"), c.commentWrite == Team ? "[true]" : "");
            EXPECT_EQ(settings->endComments, c.commentWrite == Local);

            made->setSessionlogPath("/new", who);
            // The side not chosen has to keep its former path, so a write to both sides would be
            // caught.
            EXPECT_EQ(made->get("SessionLogPath"), c.logWrite == Team ? "/new" : "/team");
            EXPECT_EQ(settings->logFolder, c.logWrite == Local ? "/new" : "/local");

            // Asks for the opposite of the present state, so that a request without effect can be
            // told from one that took effect.
            c.locked ? made->unlockDocumentationSettingsForSupporter(who)
                     : made->lockDocumentationSettingsForSupporter(who);
            // If the role may change the lock, locked becomes open and open becomes locked;
            // otherwise the state stays as the row set it.
            EXPECT_EQ(made->documentationSettingsAreSetToLocked(), c.locked != c.changesLock);
            made->onShutdownBegin();
        }
    });
}

TEST_F(CompanyAccountTest, ALockedSupporterWithoutTheTeamsFolderGetsTheLocalOne)
{
    run([&] {
        settings->logFolder = "/local";
        settings->firstGuestComments = true;
        SmartPtr<CompanyAccount> const made = fresh({ { "DocumentationSettingsLocked", "[true]" } });
        SmartPtr<Supporter> const who = supporter("homeA/Supporter~1", "s@acme.example", "", service::supporter);
        // The lock points to the team's folder, but that key is absent, so the local folder steps
        // in. The comment switch below has no such fallback: it reads false although the local one
        // is on.
        EXPECT_EQ(made->sessionLogPathForSupporter(who), "/local");
        EXPECT_FALSE(made->areFirstGuestEnterCommentsRequested(who)) << "the team's absent key reads false";
        // A locked supporter writes to the local settings: the switch there goes off, and no key
        // appears for the team.
        made->dontRequestFirstGuestEnterComments(who);
        EXPECT_FALSE(settings->firstGuestComments);
        EXPECT_FALSE(made->has_w_pattern("FirstClientEnterCommentActive"));
        made->onShutdownBegin();
    });
}

TEST_F(CompanyAccountTest, ALoginsPropertiesReplaceTheListAndOnlyNonEmptyTexts)
{
    run([&] {
        // Null properties leave the account as it was, with the two keys of the terms.
        account->set(SmartPtr<service::CompanyProperties>());
        EXPECT_EQ(account->get().size(), 2u);

        SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties());
        account->namedByUser("Acme");
        account->set(properties);
        // The list is replaced even by an empty one, which is written as an array within the
        // array. The empty name is passed over, so "Acme" stays.
        EXPECT_EQ(account->get("RegisteredSupporters"), "[[]]");
        EXPECT_EQ(account->name(), "Acme");
        // The two keys of the terms, the company's name and the list. The empty e-mail address
        // created no key.
        EXPECT_EQ(account->get().size(), 4u);

        properties->mEmail = "it@acme.example";
        properties->mName = "Acme GmbH";
        // One account comes twice with different names. The list keeps both in their order, and
        // the look-up by account below takes the first.
        properties->mSupporters = { description("a@acme.example", "Anna"), description("b@acme.example", "Ben"),
            description("a@acme.example", "Anna 2") };
        account->set(properties);
        EXPECT_EQ(account->email(), "it@acme.example");
        EXPECT_EQ(account->name(), "Acme GmbH");
        EXPECT_EQ(accounts(account->registeredSupporters()),
            (std::vector<std::string> { "a@acme.example=Anna", "b@acme.example=Ben", "a@acme.example=Anna 2" }));
        EXPECT_EQ(account->displayNameOfRegisteredSupporter("a@acme.example"), "Anna");
        // The look-up respects case, and without a hit it gives an empty text rather than a
        // failure.
        EXPECT_EQ(account->displayNameOfRegisteredSupporter("B@acme.example"), "");
    });
}

// Any process of the account writes its keys: what does not read gives the absent default.
TEST_F(CompanyAccountTest, AStoredValueThatDoesNotReadGivesTheDefault)
{
    // Several of the texts would mislead a lenient reader: "[[2]]" could pass for policy 2,
    // "[false]" for the policy 0, and the string "false" for a switch that is off. Where the
    // default is true or 0, such a reading would differ from it and show.
    struct Case {
        std::string key;
        std::string stored;
        std::function<bool(CompanyAccount const&)> readsDefault;
    } const cases[] = {
        { "RemoteHostDefault~TurnOffWallpaper", "no json",
            [](auto const& a) { return a.isToTurnWallpaperAtDefault(); } },
        { "RemoteHostDefault~TurnOffWallpaper", "[\"false\"]",
            [](auto const& a) { return a.isToTurnWallpaperAtDefault(); } },
        { "RemoteHostDefault~TurnOffWallpaper", "[]", [](auto const& a) { return a.isToTurnWallpaperAtDefault(); } },
        { "RemoteHostDefault~AccessPolicy", "[false]", [](auto const& a) { return a.isRHAccessByPasswordDefault(); } },
        { "RemoteHostDefault~AccessPolicy", "{\"a\":0}",
            [](auto const& a) { return a.isRHAccessByPasswordDefault(); } },
        { "PostSessionPolicy", "[[2]]", [](auto const& a) { return a.sessionEndPolicy() == 0; } },
        { "HintGuestOnSessionRecording", "", [](auto const& a) { return a.getHintGuestOnSessionRecording(); } },
        { "RegisteredSupporters", "[[1]]", [](auto const& a) { return a.registeredSupporters().empty(); } },
        { "RegisteredSupporters", "[[[\"1.0\"]]]", [](auto const& a) { return a.registeredSupporters().empty(); } },
        { "GuestEndSplashScreen", "[7]",
            [](auto const& a) { return a.guestFinishSplashScreen().equals(application::dm::SplashScreenUrlValue()); } },
        { "CompanyAGBs~CompressedAGB_Content", "[5]", [](auto const& a) { return a.companyAGBs().empty(); } },
        { "CompanyAGBs~CompressedAGB_Content", "[\"bm90IGRlZmxhdGVk\"]",
            [](auto const& a) { return a.companyAGBs().empty(); } },
        { "CompanyAGBs~CompressedAGB_Content", "text", [](auto const& a) { return a.companyAGBs().empty(); } },
    };
    run([&] {
        for (Case const& c : cases) {
            SCOPED_TRACE(c.key + " " + c.stored);
            // The unreadable value is in place before creation ends. For the terms this matters:
            // the key exists, so the default terms are not written over it, and the getter gives
            // an empty text instead of the default wording.
            SmartPtr<CompanyAccount> const made = fresh({ { c.key, c.stored } });
            EXPECT_TRUE(c.readsDefault(*made));
            made->onShutdownBegin();
        }
    });
}

TEST_F(CompanyAccountTest, TheTermsSwitchIsTrueOnlyForTheDecimalOne)
{
    // The text has to be a decimal number from its first to its last character, with the value 1.
    // So "01" counts, while "1x" and " 1" do not, although a lenient conversion would get 1 from
    // both.
    struct Case {
        std::string stored;
        bool active;
    } const cases[] = {
        { "1", true },
        { "01", true },
        { "0", false },
        { "", false },
        { "2", false },
        { "1x", false },
        { " 1", false },
        { "true", false },
        { "-1", false },
    };
    run([&] {
        for (Case const& c : cases) {
            SCOPED_TRACE(c.stored);
            // Puts the raw text into the key without the setter, which would write its own form.
            // The account stays the same throughout, so the getter has to follow the key's present
            // value.
            account->setPersistantKey("CompanyAGBs~isActive", c.stored);
            EXPECT_EQ(account->AGBsAreActive(), c.active);
        }
    });
}

// The inflated JSON text of a terms text is the text and four characters: the array and quotes.
TEST_F(CompanyAccountTest, TermsInflatingBeyondTheBoundReadEmpty)
{
    run([&] {
        // With the four characters of JSON the inflated text is exactly cMaxTermsBytes long, the
        // greatest length that is still read.
        std::string const fits(CompanyAccount::cMaxTermsBytes - 4, 'x');
        account->companyAGBs(fits);
        // A run of one letter deflates to very little, so the stored size says nothing about the
        // size to come. The bound applies to the inflated text.
        EXPECT_LT(account->get("CompanyAGBs~CompressedAGB_Content").size(), 20000u) << "stored deflated";
        EXPECT_EQ(account->companyAGBs(), fits);

        // One character beyond the bound gives an empty text, neither one cut to the bound nor the
        // former terms.
        account->companyAGBs(fits + "y");
        EXPECT_EQ(account->companyAGBs(), "");

        // Quotes need escapes in JSON and an umlaut takes two bytes in UTF-8; both have to come
        // back unchanged.
        std::string const umlauts = "<b>Bedingungen für Ärzte</b> \"zitiert\"";
        account->companyAGBs(umlauts);
        EXPECT_EQ(account->companyAGBs(), umlauts);
    });
}

TEST_F(CompanyAccountTest, CompanionIdentitiesCarryTheAccountsNameAsAKeyPart)
{
    run([&] {
        EXPECT_EQ(account->inquiriesIdentity(), "Inquiries~A1");
        EXPECT_EQ(account->inquiriesArchiveIdentity(), "InquiriesArchive~A1");
        EXPECT_EQ(account->assignedComputersIdentity(), "AssignedComputers~A1");
        // The first tilde ends the type word, and the rest, "a~b", is the name. Its tilde is
        // escaped so that the companion's identity again has exactly two parts.
        account->setIdentity("CompanyAccount~a~b");
        EXPECT_EQ(account->assignedComputersIdentity(), "AssignedComputers~a{TILDE}b");
    });
}

TEST_F(CompanyAccountTest, AnnouncedSupportersAreExpiringKeysOfTheirAddress)
{
    run([&] {
        // The addresses have a tilde in both halves, and the two differ before the slash alone, so
        // an escaped key has to keep the whole address.
        SmartPtr<Supporter> const one = supporter("home~1/Supporter~1", "a@acme.example", "", service::supporter);
        SmartPtr<Supporter> const two = supporter("home~2/Supporter~1", "b@acme.example", "", service::supporter);
        account->addAvailableSupporter(one);
        account->addAvailableSupporter(two);
        // The key's second part is the escaped address, while the value is the address as it is.
        EXPECT_EQ(account->get("Supporter~home{TILDE}1/Supporter{TILDE}1"), "home~1/Supporter~1");
        ServerDO::Values expiring;
        Keys keys;
        // Announcements show up among the expiring keys, one for each supporter.
        account->appendExpiringKeyValues(expiring, keys);
        EXPECT_EQ(
            keys, (Keys { "Supporter~home{TILDE}1/Supporter{TILDE}1", "Supporter~home{TILDE}2/Supporter{TILDE}1" }));
        EXPECT_TRUE(account->atLeastOneSupporterAvailable());

        // Other keys by their first part: three parts are taken, a longer word is not.
        account->setExpiringKey("Supporter~x~y", "home3/Supporter~3");
        account->setExpiringKey("Supporters~z", "home4/Supporter~4");
        account->setExpiringKey("SupporterX", "home5/Supporter~5");
        std::vector<std::string> identities;
        // The identities are taken from the values, not from the keys: the key "Supporter~x~y"
        // gives "home3/Supporter~3".
        for (Identity const& identity : account->availableSupporterIdentities())
            identities.push_back(identity);
        EXPECT_EQ(
            identities, (std::vector<std::string> { "home~1/Supporter~1", "home~2/Supporter~1", "home3/Supporter~3" }));

        account->removedAvailableSupporter(one);
        account->removedAvailableSupporter(two);
        account->eraseKey("Supporter~x~y");
        // The keys "Supporters~z" and "SupporterX" are still there, so this also shows that they
        // do not count as supporters.
        EXPECT_FALSE(account->atLeastOneSupporterAvailable());
    });
}

TEST_F(CompanyAccountTest, KnownSupportersAreTheRegisteredThenTheOthersFound)
{
    run([&] {
        SmartPtr<service::CompanyProperties> properties(new service::CompanyProperties());
        properties->mSupporters = { description("r@acme.example", "Rita"), description("s@acme.example", "Sam") };
        account->set(properties);
        // Stands for the result of a search for supporters and is handed to the account directly,
        // so the merging is tested without a connection.
        CompanyAccount::FoundObjects found(
            new hx::smart_ptr::CreatePtrType<std::deque<SmartPtr<application::dm::DomainObject>>>());
        found->push_back(supporter("h1/Supporter~1", "new@acme.example", "", 2, "Nina"));
        // Registered by its e-mail, though its account name differs.
        found->push_back(supporter("h2/Supporter~2", "other", "r@acme.example", 2, "Rita too"));
        found->push_back(supporter("h3/Supporter~3", "s@acme.example", "", 4, "Sam too"));
        // Has the same account as the first object found, so it is dropped and the name "Nina"
        // stays.
        found->push_back(supporter("h4/Supporter~4", "new@acme.example", "", 2, "Nina again"));
        // A local administrator's role is enough to be listed.
        found->push_back(supporter("h5/Supporter~5", "last@acme.example", "", 1, "Lea"));
        std::vector<std::string> reported;
        int calls = 0;
        account->onAvailableSupporters(found, [&](CompanyAccount::SupporterList const& list) {
            ++calls;
            reported = accounts(list);
        });
        // The callback has run once by the time the call returns, with the finished list.
        EXPECT_EQ(calls, 1);
        // The registered supporters come first under their registered names, even where a found
        // object carries another one. The new ones follow in the order they were found.
        EXPECT_EQ(reported,
            (std::vector<std::string> {
                "r@acme.example=Rita", "s@acme.example=Sam", "new@acme.example=Nina", "last@acme.example=Lea" }));

        // Without a server connection the registered ones are all.
        reported.clear();
        account->knownSupporters([&](CompanyAccount::SupporterList const& list) { reported = accounts(list); });
        EXPECT_EQ(reported, (std::vector<std::string> { "r@acme.example=Rita", "s@acme.example=Sam" }));
    });
}

// The look-up of the known supporters over a connected facade whose store the test answers: the
// answer completes it, unless the account shut down first.
TEST(CompanyAccountLookup, AnAnswerCompletesTheLookUpUnlessTheAccountShutDown)
{
    hx::test::Worker worker { "domain model" };
    // Both runs start the same look-up and get the same answer. They differ in whether the account
    // is still alive when it comes.
    for (bool const shutDownFirst : { false, true }) {
        SCOPED_TRACE(shutDownFirst ? "shut down first" : "alive");
        SmartPtr<application::test::FakeRpcService> rpc;
        std::unique_ptr<service::ServiceRepository> services;
        std::unique_ptr<DO_Repository> facade;
        SmartPtr<CompanyAccount> account;
        std::vector<std::vector<std::string>> reported;
        hx::test::runOn(worker, [&] {
            rpc = new application::test::FakeRpcService("homeA");
            services = std::make_unique<service::ServiceRepository>();
            services->registerType(application::test::FakeRpcService::cServiceName, rpc);
            // The key-value service works over the fake RPC service, which records the calls and
            // lets the test answer them. Both are registered before the connected facade is
            // created from the services.
            services->registerType<service::KeyValueService>();
            facade.reset(DO_Repository::createConnected_Repository(services.get()));
            // Lets the facade make a Supporter object from the record that arrives.
            facade->distributedDO_Repo()->creator().registerType<Supporter>();
            account = new CompanyAccount();
            account->setRepository(facade.get());
            account->setIdentity("CompanyAccount~A1");
            account->onCreationDone();
            // Announces a supporter by his address, which gives the look-up something to subscribe
            // to. The account has no registered supporters, so the reported list comes from the
            // answer alone.
            account->setExpiringKey("Supporter~homeB/Supporter{TILDE}3", "homeB/Supporter~3");
            // Adds an entry for each call of the callback, so a second call would show as well as
            // a missing one.
            account->knownSupporters(
                [&](CompanyAccount::SupporterList const& list) { reported.push_back(accounts(list)); });
            // Ends the account after the look-up has begun and before its answer is given.
            if (shutDownFirst)
                account->onShutdownBegin();
        });
        // A supporter's record: his user record (alias "Ben"), account, name object, e-mail, phone,
        // account name, logon time and role.
        std::string const user = "[\"ben\",\"Ben\",\"\",\"\",4,\"\",1,1,\"\",\"\",false,\"osLinux\",\"\",0]";
        // Type, version, value and home are separate fields of the entry. The value is itself a
        // JSON text, with the user record nested in it as the first element.
        service::KeyValueService::Map const entry { { "$type", "Supporter" }, { "$version", "1.5" },
            { "$value",
                "[[" + user
                    + ",\"\",\"\",\"b@acme.example\",\"\",\"b@acme.example\",\"2023-11-14T22:13:20:250Z\",2]]" },
            { "$home", "HOME_ONLINE" } };
        int subscriptions = 0;
        hx::test::runOn(worker, [&] {
            // Finds the subscription by its parameters, a JSON array with the one address, and
            // answers it. Subscriptions to other objects stay open.
            for (auto const& call : rpc->callsTo("kvs::subscribe"))
                if (call.params == "[\"homeB/Supporter~3\"]") {
                    ++subscriptions;
                    call.onResult(service::middleware::encodeArgs(entry));
                }
        });
        // The answer travels on through tasks of the worker; the three empty ones let these run
        // before the result is checked.
        for (int hop = 0; hop < 3; ++hop)
            hx::test::runOn(worker, [] {});
        // Counted in both runs: after a shutdown the empty report then means that the answer was
        // ignored, not that none was given.
        EXPECT_EQ(subscriptions, 1);
        EXPECT_EQ(reported,
            shutDownFirst ? std::vector<std::vector<std::string>> {}
                          : std::vector<std::vector<std::string>> { { "b@acme.example=Ben" } });
        hx::test::runOn(worker, [&] {
            // In the other run the account has ended already, so either way it is shut down once.
            if (!shutDownFirst)
                account->onShutdownBegin();
            account = nullptr;
            facade.reset();
            services.reset();
            rpc = nullptr;
        });
    }
}

// A session's start configuration: the account's recording and policies, the comment switches and
// the log folder the supporter's role picks (this process's settings for a local administrator, the
// company's keys otherwise), this process's other settings; a computer's entry gives its policies,
// an unset IO policy counting as 1; missing sources leave the defaults.
TEST_F(CompanyAccountTest, TheStartConfigurationTakesTheSettingsTheSupportersRolePicks)
{
    using application::dm::RemoteAccessConfigurationValue;
    // The account has the end comments on and no key for the start comments, the local settings
    // have it the other way round. So the local administrator expects true and false, the
    // supporter false and true.
    struct Case {
        char const* what;
        int32_t roles;
        bool startComments;
        bool endComments;
    } const cases[] = {
        { "local admin", service::localAdmin, true, false },
        { "supporter", service::supporter, false, true },
    };
    run([&] {
        // The hint on recording is stored as off, the reverse of its default. It arrives inverted:
        // a guest who gets no hint means mRecordingHidden is true.
        SmartPtr<CompanyAccount> const made = fresh({ { "HintGuestOnSessionRecording", "[false]" },
            { "AutomaticRecordingStart", "[true]" }, { "PostSessionPolicy", "[2]" },
            { "SessionFinishCommentActive", "[true]" }, { "SessionLogPath", "/team" } });
        settings->startComments = true;
        settings->endComments = false;
        settings->logFolder = "/local";
        for (Case const& c : cases) {
            SCOPED_TRACE(c.what);
            SmartPtr<Supporter> const who = supporter("homeA/Supporter~1", "s@acme.example", "", c.roles);
            SmartPtr<RemoteAccessConfigurationValue> const value
                = RemoteAccessConfigurationValue::createForRemoteAccess(made, who, settings);
            // 0 marks remote access; the call for a presentation further down gives 1.
            EXPECT_EQ(value->mStartedAs, 0u);
            EXPECT_TRUE(value->mRecordingHidden);
            EXPECT_TRUE(value->mAutomaticRecordingStart);
            EXPECT_EQ(value->mIoDevicePolicy, made->ioDevicePolicy());
            EXPECT_EQ(value->mSessionEndPolicy, 2u);
            EXPECT_EQ(value->mSessionStartCommentsRequested, c.startComments);
            EXPECT_EQ(value->mSessionEndCommentsRequested, c.endComments);
            EXPECT_FALSE(value->mFirstGuestEnterCommentsRequested);
            // Not locked: the local folder for both.
            EXPECT_EQ(value->mSessionLogPath, "/local");
            // Read from the settings object, whose answers differ from a new value's.
            EXPECT_FALSE(value->mShowTaxameter);
            EXPECT_FALSE(value->mCloseSessionIfLastClientHasLeft);
        }
        SmartPtr<Supporter> const who = supporter("homeA/Supporter~1", "s@acme.example", "", service::supporter);
        EXPECT_EQ(RemoteAccessConfigurationValue::createForPresentation(made, who, settings)->mStartedAs, 1u);
        SmartPtr<application::dm::AssignedComputer> const computer(new application::dm::AssignedComputer());
        // The computer's policies take the place of the account's. The unset 0 becomes 1, where
        // the account itself would give 17, and the session-end policy is the computer's 1 instead
        // of the account's 2.
        computer->mIoDevicePolicy = 0;
        computer->mSessionEndPolicy = 1;
        SmartPtr<RemoteAccessConfigurationValue> const forComputer
            = RemoteAccessConfigurationValue::createForRemoteAccess(made, who, computer, settings);
        EXPECT_EQ(forComputer->mIoDevicePolicy, 1u);
        EXPECT_EQ(forComputer->mSessionEndPolicy, 1u);
        // The comment switches still follow the supporter's role, so the team's end comments apply
        // here too.
        EXPECT_TRUE(forComputer->mSessionEndCommentsRequested);

        // With neither account nor settings the value keeps its own defaults, and the null
        // pointers are accepted as missing sources.
        SmartPtr<RemoteAccessConfigurationValue> const bare
            = RemoteAccessConfigurationValue::createForRemoteAccess(nullptr, who, nullptr);
        EXPECT_EQ(bare->mIoDevicePolicy, 1u);
        EXPECT_TRUE(bare->mRecordingHidden);
        EXPECT_TRUE(bare->mShowTaxameter);
        EXPECT_TRUE(bare->mCloseSessionIfLastClientHasLeft);
        made->onShutdownBegin();
    });
}

} // namespace
