// The remote host's "Zugriff" tab over the settings as the remote host's root process keeps them:
// what it shows, which password pairs it refuses and why, and what taking it over stores.
#include "SettingsModel.h"
#include "ShownDialogs.h"

#include "presentation/UI/SettingsTabAccessOnRH.h"

#include "domainmodel/Identity.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using application::test::SettingsModelTest;
using application::test::shownDialog;
using application::test::shownText;

constexpr char const* cAccessTabRed = "rgb(201,47,6)";
constexpr char const* cAccessTabNormal = "rgb(199,199,196)";

class AccessTabTest : public SettingsModelTest {
protected:
    AccessTabTest()
        : SettingsModelTest(vorna::remoteHost)
    {
    }
    ~AccessTabTest() override
    {
        if (TVXbasicDialog* dialog = shownDialog())
            dialog->close();
        settle();
    }
    std::unique_ptr<SettingsTabAccessOnRH> makeTab()
    {
        auto tab = std::make_unique<SettingsTabAccessOnRH>(repository(), nullptr);
        settle();
        return tab;
    }
    std::filesystem::path remoteHostFile() const { return machine() / "Tavolux" / "SettingsDialogsTest.ini"; }
    QByteArray remoteHostBytes() const
    {
        QFile file(QString::fromStdString(remoteHostFile().string()));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // The colour the field's border is drawn in.
    static std::string borderOf(QLineEdit const* field)
    {
        for (QString const& part : field->styleSheet().split(QLatin1Char(';')))
            if (part.trimmed().startsWith(QLatin1String("border-color:")))
                return part.mid(part.indexOf(QLatin1Char(':')) + 1).trimmed().toStdString();
        return {};
    }
};

TEST_F(AccessTabTest, ShowsTheSwitchesAndTheIdButNeitherPassword)
{
    settings->setComputerIdentity(application::dm::ComputerIdentity(std::string("84113")));
    settings->setComputerAccessPassword("access-1");
    settings->setSettingsAccessPassword("guard-1");
    for (bool const on : { false, true }) {
        settings->setAllowRemoteAccess(on);
        settings->setEnablePasswordForSettingsDialog(!on);
        auto tab = makeTab();
        auto& form = tab->form();
        EXPECT_EQ(form.checkBoxRemoteAccess->isChecked(), on);
        EXPECT_EQ(form.checkBoxUseSettingsPW->isChecked(), !on);
        EXPECT_EQ(form.lineEditPasswordSettings->isEnabled(), !on) << "editable exactly while switched on";
        EXPECT_EQ(form.lineEditPasswortSettingsConfirm->isEnabled(), !on);
        EXPECT_EQ(form.labelID->text(), QStringLiteral("84113"));
        for (QLineEdit const* field : { form.lineEditPasswordAccess, form.lineEditPasswordAccessConfirm,
                 form.lineEditPasswordSettings, form.lineEditPasswortSettingsConfirm }) {
            EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
            EXPECT_EQ(field->echoMode(), QLineEdit::Password) << field->objectName().toStdString();
        }
        form.checkBoxUseSettingsPW->setChecked(on);
        EXPECT_EQ(form.lineEditPasswordSettings->isEnabled(), on);
    }
}

TEST_F(AccessTabTest, RefusesADifferingPairWithItsReasonAndRedBorders)
{
    struct Case {
        char const* what;
        char const* access;
        char const* accessConfirm;
        char const* guard;
        char const* guardConfirm;
        bool guardOn;
        char const* reason;
    };
    Case const cases[] = {
        { "untouched", "", "", "", "", false, nullptr },
        { "both pairs equal", "neu-ä€", "neu-ä€", "wache", "wache", true, nullptr },
        { "access typed once", "neu", "", "", "", false,
            "Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch." },
        { "letter case", "Geheim", "geheim", "", "", false,
            "Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch." },
        { "switched on without a password", "", "", "", "", true,
            "Geben Sie ein Einstellungspasswort ein, um es zu aktivieren." },
        { "switched on without a password, the access pair differs", "a", "b", "", "", true,
            "Das Zugriffspasswort und das Bestätigungspasswort sind nicht identisch. Geben Sie ein "
            "Einstellungspasswort ein, um es zu aktivieren." },
        { "settings pair while switched off", "", "", "a", "b", false,
            "Das Einstellungspasswort und das Bestätigungspasswort sind nicht identisch." },
        { "both pairs", "a", "b", "c", "d", true,
            "Zugriffs- und Einstellungspasswort stimmen nicht mit dem jeweiligen Bestätigungspasswort überein." },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto tab = makeTab();
        auto& form = tab->form();
        form.checkBoxUseSettingsPW->setChecked(c.guardOn);
        form.lineEditPasswordAccess->setText(QString::fromUtf8(c.access));
        form.lineEditPasswordAccessConfirm->setText(QString::fromUtf8(c.accessConfirm));
        form.lineEditPasswordSettings->setText(QString::fromUtf8(c.guard));
        form.lineEditPasswortSettingsConfirm->setText(QString::fromUtf8(c.guardConfirm));
        EXPECT_EQ(tab->passwordConfirmed(), c.reason == nullptr);
        settle();
        TVXbasicDialog* dialog = shownDialog();
        bool const accessRed = std::string(c.access) != c.accessConfirm;
        // Switched on here (the store has it off) with nothing typed: no one could pass it after.
        bool const guardRed = std::string(c.guard) != c.guardConfirm || (c.guardOn && std::string(c.guard).empty());
        EXPECT_EQ(borderOf(form.lineEditPasswordAccess), accessRed ? cAccessTabRed : cAccessTabNormal);
        EXPECT_EQ(borderOf(form.lineEditPasswordAccessConfirm), accessRed ? cAccessTabRed : cAccessTabNormal);
        EXPECT_EQ(borderOf(form.lineEditPasswordSettings), guardRed ? cAccessTabRed : cAccessTabNormal);
        EXPECT_EQ(borderOf(form.lineEditPasswortSettingsConfirm), guardRed ? cAccessTabRed : cAccessTabNormal);
        if (c.reason == nullptr) {
            EXPECT_EQ(dialog, nullptr);
            continue;
        }
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Das Passwort wurde nicht bestätigt."));
        EXPECT_TRUE(shownText(dialog).contains(QString::fromUtf8(c.reason))) << shownText(dialog).toStdString();
        EXPECT_TRUE(dialog->isModal()) << "made over the tab";
        dialog->close();
        settle();
        EXPECT_EQ(form.lineEditPasswordAccess->text(), QString::fromUtf8(c.access)) << "what was typed stays";
    }
}

TEST_F(AccessTabTest, ACorrectedPairConfirmsWithNormalBordersAndNoDialog)
{
    auto tab = makeTab();
    auto& form = tab->form();
    form.lineEditPasswordAccess->setText(QStringLiteral("neu"));
    ASSERT_FALSE(tab->passwordConfirmed());
    settle();
    ASSERT_NE(shownDialog(), nullptr);
    shownDialog()->close();
    settle();
    form.lineEditPasswordAccessConfirm->setText(QStringLiteral("neu"));
    EXPECT_TRUE(tab->passwordConfirmed());
    settle();
    EXPECT_EQ(shownDialog(), nullptr);
    EXPECT_EQ(borderOf(form.lineEditPasswordAccess), cAccessTabNormal);
    EXPECT_EQ(borderOf(form.lineEditPasswordAccessConfirm), cAccessTabNormal);
}

TEST_F(AccessTabTest, TakingOverStoresWhatWasTypedAndKeepsWhatWasLeftEmpty)
{
    struct Case {
        char const* what;
        bool allow;
        char const* access;
        char const* guard;
        bool guardOn;
        char const* storedAccess;
        char const* matchingGuard;
    };
    Case const cases[] = {
        { "nothing typed", true, "", "", true, "alt-zugang", "alt-wache" },
        { "new passwords", false, "neu-zugang-ä", "neu-wache-€", true, "neu-zugang-ä", "neu-wache-€" },
        { "switched off", true, "", "", false, "alt-zugang", "alt-wache" },
        { "switched off with a new text", true, "", "wache-2", false, "alt-zugang", "wache-2" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        settings->setAllowRemoteAccess(true);
        settings->setComputerAccessPassword("alt-zugang");
        settings->setSettingsAccessPassword("alt-wache");
        settings->setEnablePasswordForSettingsDialog(true);
        auto tab = makeTab();
        auto& form = tab->form();
        form.checkBoxRemoteAccess->setChecked(c.allow);
        form.checkBoxUseSettingsPW->setChecked(c.guardOn);
        form.lineEditPasswordAccess->setText(QString::fromUtf8(c.access));
        form.lineEditPasswordSettings->setText(QString::fromUtf8(c.guard));
        tab->overtake();
        settle();
        EXPECT_EQ(settings->getAllowRemoteAccess(), c.allow);
        EXPECT_EQ(settings->passwordForSettingsDialogRequested(), c.guardOn);
        EXPECT_EQ(settings->getComputerAccessPassword(), c.storedAccess);
        QByteArray const file = remoteHostBytes();
        ASSERT_FALSE(file.isEmpty());
        EXPECT_FALSE(file.contains(c.matchingGuard)) << "the settings password is kept only as its hash";
        EXPECT_FALSE(file.contains(c.storedAccess)) << "the access password is kept scrambled";
        auto const store = application::dm::RemoteHostSettings::createWithoutIPC_Support();
        EXPECT_TRUE(store->settingsPasswordMatches(c.matchingGuard));
        EXPECT_EQ(makeTab()->form().lineEditPasswordAccess->text(), QString()) << "never shown again";
    }
}

// Switching the settings password on stores a password, or nothing at all: taken over without the
// confirmation (a restart the person agreed to), an empty field leaves the switch off. A switch
// that was on already keeps the password stored before.
TEST_F(AccessTabTest, TheSettingsPasswordIsSwitchedOnOnlyWithAPassword)
{
    struct Case {
        char const* what;
        bool wasOn;
        char const* typed;
        bool on;
        char const* matching;
    };
    Case const cases[] = {
        { "switched on, nothing typed", false, "", false, nullptr },
        { "switched on with a password", false, "wache-\xc3\xa4", true, "wache-\xc3\xa4" },
        { "on before, nothing typed", true, "", true, "alt-wache" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        settings->setEnablePasswordForSettingsDialog(c.wasOn);
        if (c.wasOn)
            settings->setSettingsAccessPassword("alt-wache");
        settle();
        auto tab = makeTab();
        auto& form = tab->form();
        form.checkBoxUseSettingsPW->setChecked(true);
        form.lineEditPasswordSettings->setText(QString::fromUtf8(c.typed));
        form.lineEditPasswortSettingsConfirm->setText(QString::fromUtf8(c.typed));
        tab->overtake();
        settle();
        EXPECT_EQ(settings->passwordForSettingsDialogRequested(), c.on);
        auto const store = application::dm::RemoteHostSettings::createWithoutIPC_Support();
        EXPECT_EQ(store->hasValue(application::dm::RemoteHostSettings::cSettingsPasswordKey), c.matching != nullptr);
        if (c.matching) {
            EXPECT_TRUE(store->settingsPasswordMatches(c.matching));
        }
    }
}

TEST_F(AccessTabTest, AnUntouchedTabWritesNothing)
{
    settings->setAllowRemoteAccess(false);
    settings->setComputerAccessPassword("zugang");
    settings->setSettingsAccessPassword("wache");
    settle();
    QByteArray const before = remoteHostBytes();
    ASSERT_FALSE(before.isEmpty());
    auto tab = makeTab();
    EXPECT_TRUE(tab->passwordConfirmed());
    tab->overtake();
    settle();
    EXPECT_EQ(remoteHostBytes(), before) << "no value changed, not even a new salt";
}

} // namespace
