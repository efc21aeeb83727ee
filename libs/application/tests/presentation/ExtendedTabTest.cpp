// The remote host's "Erweitert" tab without a server: how it shows the stored company ID, which
// texts count as a company ID (a lookup that fails turns the border orange, a text that is none
// does it at once), and what taking it over stores.
#include "SettingsModel.h"

#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/SettingsTabExtentedInRH.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

using application::test::SettingsModelTest;

class ExtendedTabTest : public SettingsModelTest {
protected:
    ExtendedTabTest()
        : SettingsModelTest(vorna::remoteHost)
    {
    }
    std::unique_ptr<SettingsTabExtentedInRH> makeTab()
    {
        auto tab = std::make_unique<SettingsTabExtentedInRH>(repository(), nullptr);
        settle();
        return tab;
    }
    static QString companyBorder(QLineEdit const* field)
    {
        for (QString const& part : field->styleSheet().split(QLatin1Char(';')))
            if (part.trimmed().startsWith(QLatin1String("border-color:")))
                return part.mid(part.indexOf(QLatin1Char(':')) + 1).trimmed();
        return {};
    }
};

TEST_F(ExtendedTabTest, ShowsTheStoredIdInGroupsAndTheSwitch)
{
    struct Case {
        char const* stored;
        char const* shown;
        bool printKey;
    };
    for (Case const c : { Case { "123456789", "F 123 456 789", true }, Case { "1234567890", "F 123 456 7890", false },
             Case { "12345", "", true }, Case { "", "", false } }) {
        SCOPED_TRACE(c.stored);
        settings->setPreferedCompanyAccount(c.stored);
        settings->setPrintKeyForSupportRequest(c.printKey);
        settle();
        auto tab = makeTab();
        EXPECT_EQ(tab->form().lineEditSupporterID->text(), QString::fromUtf8(c.shown));
        EXPECT_EQ(tab->form().checkBoxPrintForSupportRequest->isChecked(), c.printKey);
    }
}

TEST_F(ExtendedTabTest, ATextThatIsNoIdOrAnUnknownIdLeavesNameAndMailEmptyAndTheBorderOrange)
{
    auto tab = makeTab();
    auto& form = tab->form();
    EXPECT_EQ(companyBorder(form.lineEditSupporterID), QStringLiteral("rgb(240,170,0)")) << "an empty field";
    for (char const* typed :
        { "F", "f 123 456 789", " 123 456 789 ", "1234567890", "12345678", "123456789012", "a12345678", "abc" }) {
        SCOPED_TRACE(typed);
        form.companyName->setText(QStringLiteral("alt"));
        form.companyMail->setText(QStringLiteral("alt@example.org"));
        form.lineEditSupporterID->setStyleSheet(form.lineEditSupporterID->styleSheet().replace(
            QLatin1String("rgb(240,170,0)"), QLatin1String("rgb(161,207,6)")));
        form.lineEditSupporterID->setText(QString::fromUtf8(typed));
        settle();
        EXPECT_EQ(companyBorder(form.lineEditSupporterID), QStringLiteral("rgb(240,170,0)"));
        EXPECT_TRUE(form.companyName->text().isEmpty());
        EXPECT_TRUE(form.companyMail->text().isEmpty());
    }
}

TEST_F(ExtendedTabTest, TakingOverStoresTheBareDigitsAndTheSwitch)
{
    struct Case {
        char const* typed;
        bool printKey;
        char const* stored;
        char const* shownNext;
    };
    Case const cases[] = {
        { "f123456789", true, "123456789", "F 123 456 789" },
        { "F 123 456 7890", false, "1234567890", "F 123 456 7890" },
        { "", true, "", "" },
        { "abc", false, "abc", "" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.typed);
        settings->setPreferedCompanyAccount("987654321");
        auto tab = makeTab();
        tab->form().lineEditSupporterID->setText(QString::fromUtf8(c.typed));
        tab->form().checkBoxPrintForSupportRequest->setChecked(c.printKey);
        EXPECT_FALSE(tab->hasChangedDataWhichRequiresReconnect());
        tab->overtake();
        settle();
        EXPECT_EQ(settings->getPreferedCompanyAccount(), c.stored);
        EXPECT_EQ(settings->getPrintKeyForSupportRequest(), c.printKey);
        EXPECT_EQ(makeTab()->form().lineEditSupporterID->text(), QString::fromUtf8(c.shownNext));
    }
}

} // namespace
