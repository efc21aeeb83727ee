// The person's own settings of Configuration_w_Qt: the user store's keys.
#include "domainmodel/impl/private/Configuration_w_Qt.h"

#include "domainmodel/impl/private/SessionLogFolder.h"

#include "SettingsPersister.h"
#include "encrypt.h"
#include "io/Path.h"

#include <QByteArray>
#include <QRegion>
#include <QString>

namespace application::dm {

namespace {

QString userSettingsText(std::string const& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

QVariant Configuration_w_Qt::userValue(char const* key, QVariant const& defaultValue) const
{
    return mUserStore ? mUserStore->value(key, defaultValue) : defaultValue;
}

std::string Configuration_w_Qt::userText(char const* key, std::string const& defaultValue) const
{
    return mUserStore ? mUserStore->valueAsString(key, defaultValue) : defaultValue;
}

void Configuration_w_Qt::changeUser(char const* key, QVariant const& current, QVariant const& value)
{
    if (current == value)
        return;
    writeUser(key, value);
    notifyChange();
}

std::string Configuration_w_Qt::getLocalFileTransferTarget()
{
    return userText("LocalFileTransferTarget", hx::io::Path::mDesktopDirectory);
}

void Configuration_w_Qt::setLocalFileTransferTarget(std::string const& folder)
{
    changeUser("LocalFileTransferTarget", userSettingsText(getLocalFileTransferTarget()), userSettingsText(folder));
}

void Configuration_w_Qt::ignoredUpdateVersion(vorna::VersionInfo const& version)
{
    vorna::VersionInfo const current = ignoredUpdateVersion();
    bool const differs = version.less(current) || current.less(version);
    if (!differs || version.isAny() || current.isAny())
        return;
    writeUser("IgnoredUpdateVersion", userSettingsText(version.asString()));
    notifyChange();
}

vorna::VersionInfo Configuration_w_Qt::ignoredUpdateVersion() const
{
    return vorna::VersionInfo::createMinVersion(userText("IgnoredUpdateVersion", "-1"));
}

int Configuration_w_Qt::getIndexOfLastViewTab()
{
    return userValue("LastViewTabIndex", 0).toInt();
}

void Configuration_w_Qt::setIndexOfLastViewTab(int index)
{
    changeUser("LastViewTabIndex", getIndexOfLastViewTab(), index);
}

std::string Configuration_w_Qt::getPortalLogin()
{
    return userText("PortalLogin", "");
}

void Configuration_w_Qt::setPortalLogin(std::string const& login, std::string const& password)
{
    changeUser("PortalLogin", userSettingsText(getPortalLogin()), userSettingsText(login));
    if (getPortalPassword() == password)
        return;
    writeUser("PortalPassword", userSettingsText(hx::encrypt(password, cPortalPasswordSeed)));
    notifyChange();
}

std::string Configuration_w_Qt::getPortalPassword()
{
    return hx::decrypt(userText("PortalPassword", ""));
}

void Configuration_w_Qt::setUserAlias(std::string const& alias)
{
    changeUser("UserAlias", userSettingsText(getUserAlias()), userSettingsText(alias));
}

std::string Configuration_w_Qt::getUserAlias()
{
    return userText("UserAlias", "");
}

void Configuration_w_Qt::setSupporterEmail(std::string const& email)
{
    changeUser("SupporterEmail", userSettingsText(getSupporterEmail()), userSettingsText(email));
}

std::string Configuration_w_Qt::getSupporterEmail()
{
    return userText("SupporterEmail", "");
}

void Configuration_w_Qt::setSupporterPhoneNumber(std::string const& number)
{
    changeUser("SupporterPhoneNumber", userSettingsText(getSupporterPhoneNumber()), userSettingsText(number));
}

std::string Configuration_w_Qt::getSupporterPhoneNumber()
{
    return userText("SupporterPhoneNumber", "");
}

QByteArray Configuration_w_Qt::getGeometry(std::string const& name) const
{
    return userValue(name.c_str(), QByteArray()).toByteArray();
}

void Configuration_w_Qt::setGeometry(std::string const& name, QByteArray const& geometry)
{
    writeUser(name.c_str(), geometry);
}

bool Configuration_w_Qt::hasGeometry(std::string const& name) const
{
    return !getGeometry(name).isEmpty();
}

void Configuration_w_Qt::showTaxameter()
{
    changeUser("ShowTaxameter", shouldTaxameterBeShown(), true);
}

void Configuration_w_Qt::hideTaxameter()
{
    changeUser("ShowTaxameter", shouldTaxameterBeShown(), false);
}

bool Configuration_w_Qt::shouldTaxameterBeShown() const
{
    return userValue("ShowTaxameter", true).toBool();
}

bool Configuration_w_Qt::useSessionPassword() const
{
    return userValue("useSessionPassword", false).toBool();
}

void Configuration_w_Qt::setUseSessionPassword(bool use)
{
    changeUser("useSessionPassword", useSessionPassword(), use);
}

bool Configuration_w_Qt::synchronizeSessionViews() const
{
    return userValue("synchronizeSessionViews", true).toBool();
}

void Configuration_w_Qt::setSynchronizeSessionViews(bool synchronize)
{
    changeUser("synchronizeSessionViews", synchronizeSessionViews(), synchronize);
}

bool Configuration_w_Qt::closeSessionIfLastClientHasLeft() const
{
    return userValue("closeSessionIfLastClientHasLeft", false).toBool();
}

void Configuration_w_Qt::setCloseSessionIfLastClientHasLeft(bool close)
{
    changeUser("closeSessionIfLastClientHasLeft", closeSessionIfLastClientHasLeft(), close);
}

std::string Configuration_w_Qt::defaultSessionLogFolder() const
{
    if (isUsbMode())
        return pathForMobileApp(
            hx::io::Path(hx::io::Path::mApplicationDirectory + "../Session History", false).GetCanonicalPath(),
            hx::io::Path::mApplicationDirectory);
    return hx::io::Path::mApplicationStorageDirectory + "tavolux Data/Session History/";
}

std::string Configuration_w_Qt::storedSessionLogText() const
{
    std::string const folder = defaultSessionLogFolder();
    return sessionLogText(userText("SessionLogLocation", folder), folder);
}

std::string Configuration_w_Qt::getSessionLogLocation() const
{
    return hx::io::Path(hx::io::expandEnvironmentStrings(storedSessionLogText()), false).GetCanonicalPath();
}

void Configuration_w_Qt::setSessionLogLocation(std::string const& folder)
{
    std::string const text = isUsbMode() ? pathForMobileApp(folder, hx::io::Path::mApplicationDirectory) : folder;
    if (text == storedSessionLogText())
        return;
    writeUser("SessionLogLocation", userSettingsText(text));
    notifyChange();
}

std::string Configuration_w_Qt::getCaseDiaryPath() const
{
    return userText("CaseDiaryPath", hx::io::Path::mApplicationDirectory + "tavolux CaseDiary/tavoluxCaseDiary");
}

bool Configuration_w_Qt::areSessionStartCommentsRequested()
{
    return userValue("AreSessionStartCommentsRequested", false).toBool();
}

void Configuration_w_Qt::requestSessionStartComments()
{
    changeUser("AreSessionStartCommentsRequested", areSessionStartCommentsRequested(), true);
}

void Configuration_w_Qt::dontRequestSessionStartComments()
{
    changeUser("AreSessionStartCommentsRequested", areSessionStartCommentsRequested(), false);
}

bool Configuration_w_Qt::areSessionEndCommentsRequested()
{
    return userValue("AreSessionEndCommentsRequested", false).toBool();
}

void Configuration_w_Qt::requestSessionEndComments()
{
    changeUser("AreSessionEndCommentsRequested", areSessionEndCommentsRequested(), true);
}

void Configuration_w_Qt::dontRequestSessionEndComments()
{
    changeUser("AreSessionEndCommentsRequested", areSessionEndCommentsRequested(), false);
}

bool Configuration_w_Qt::areFirstGuestEnterCommentsRequested()
{
    return userValue("AreFirstGuestEnterCommentsRequested", false).toBool();
}

void Configuration_w_Qt::requestFirstGuestEnterComments()
{
    changeUser("AreFirstGuestEnterCommentsRequested", areFirstGuestEnterCommentsRequested(), true);
}

void Configuration_w_Qt::dontRequestFirstGuestEnterComments()
{
    changeUser("AreFirstGuestEnterCommentsRequested", areFirstGuestEnterCommentsRequested(), false);
}

bool Configuration_w_Qt::hasToGeneratedReport() const
{
    return userValue("GenerateReport", false).toBool();
}

void Configuration_w_Qt::generateReport()
{
    changeUser("GenerateReport", hasToGeneratedReport(), true);
}

void Configuration_w_Qt::dontGenerateReport()
{
    changeUser("GenerateReport", hasToGeneratedReport(), false);
}

void Configuration_w_Qt::setVisibleShowArea(hx::Region const& area)
{
    if (getVisibleShowArea().equals(area))
        return;
    writeUser("VisibleShowArea", hx::Region::asQRegion(area));
    notifyChange();
}

hx::Region Configuration_w_Qt::getVisibleShowArea() const
{
    return hx::Region::fromQRegion(userValue("VisibleShowArea", QRegion()).value<QRegion>());
}

bool Configuration_w_Qt::RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed() const
{
    return isWebMode() || userValue("suppressRKF_UsageChanges_tvx12_to_tvx15_Hint", false).toBool();
}

void Configuration_w_Qt::suppressRKF_UsageChanges_tvx12_to_tvx15_Hint(bool suppress)
{
    changeUser(
        "suppressRKF_UsageChanges_tvx12_to_tvx15_Hint", RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed(), suppress);
}

bool Configuration_w_Qt::loginAdvantagesHintIsSuppressed() const
{
    return isWebMode() || userValue("suppressLoginAdvantagesHint", false).toBool();
}

void Configuration_w_Qt::suppressLoginAdvantagesHint(bool suppress)
{
    changeUser("suppressLoginAdvantagesHint", loginAdvantagesHintIsSuppressed(), suppress);
}

void Configuration_w_Qt::setAutomaticActivateRKF(bool activate)
{
    changeUser("AutomaticRKFActivation", getAutomaticActivateRKF(), activate);
}

bool Configuration_w_Qt::getAutomaticActivateRKF() const
{
    return userValue("AutomaticRKFActivation", true).toBool();
}

void Configuration_w_Qt::setBehaviorOfHost_MinimizeHostOnGuestEntry(bool minimize)
{
    changeUser("MinimizeHostOnGuestEntry", getBehaviorOfHost_MinimizeHostOnGuestEntry(), minimize);
}

bool Configuration_w_Qt::getBehaviorOfHost_MinimizeHostOnGuestEntry() const
{
    return userValue("MinimizeHostOnGuestEntry", false).toBool();
}

bool Configuration_w_Qt::getAskForSupportPermissionByGuest() const
{
    return userValue("AskForSupportPermissionByGuest", true).toBool();
}

void Configuration_w_Qt::setAskForSupportPermissionByGuest(bool const& ask)
{
    changeUser("AskForSupportPermissionByGuest", getAskForSupportPermissionByGuest(), ask);
}

void Configuration_w_Qt::setWorkspaceSortedColumn(int column)
{
    changeUser("inquiryTableSortedColumn", getWorkspaceSortedColumn(-1), column);
}

int Configuration_w_Qt::getWorkspaceSortedColumn(int defaultColumn) const
{
    return userValue("inquiryTableSortedColumn", defaultColumn).toInt();
}

void Configuration_w_Qt::sortOrder(int order)
{
    changeUser("inquiryTableSortOrder", sortOrder(), order);
}

int Configuration_w_Qt::sortOrder() const
{
    return userValue("inquiryTableSortOrder", 2).toInt();
}

} // namespace application::dm
