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

// Store texts are UTF-8 in std::string and QString in the store. The size is passed along, so a
// text holding a null byte is not cut there. Bytes that are not valid UTF-8 become replacement
// characters, so such a text does not come back unchanged.
QString userSettingsText(std::string const& text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

} // namespace

// Without a user store the reader gets the default, so getters need no check of their own. An INI
// store can hand a number or a boolean back as text, which is why callers convert with toInt() or
// toBool() and do not rely on the variant's type. The key is relative to a group open on the
// store, as saveInquiryAbstract() uses it; the settings here expect none to be open.
QVariant Configuration_w_Qt::userValue(char const* key, QVariant const& defaultValue) const
{
    return mUserStore ? mUserStore->value(key, defaultValue) : defaultValue;
}

std::string Configuration_w_Qt::userText(char const* key, std::string const& defaultValue) const
{
    return mUserStore ? mUserStore->valueAsString(key, defaultValue) : defaultValue;
}

// Setters pass what their getter returns as `current`, so both sides have the same type after the
// getter's conversion, and a missing key counts as its default. Setting the default on a missing
// key therefore writes nothing: showTaxameter() with no "ShowTaxameter" stored compares true with
// true and returns. Without a user store a differing value still notifies, though the next read
// gives the default again.
void Configuration_w_Qt::changeUser(char const* key, QVariant const& current, QVariant const& value)
{
    if (current == value)
        return;
    writeUser(key, value);
    notifyChange();
}

std::string Configuration_w_Qt::getLocalFileTransferTarget()
{
    checkThread("Configuration_w_Qt::getLocalFileTransferTarget");
    return userText("LocalFileTransferTarget", hx::io::Path::mDesktopDirectory);
}

void Configuration_w_Qt::setLocalFileTransferTarget(std::string const& folder)
{
    checkThread("Configuration_w_Qt::setLocalFileTransferTarget");
    // Both texts go through the same conversion before the comparison. While the key is missing
    // the current folder is the desktop directory, so choosing the desktop leaves the key unset
    // and the setting keeps following that directory.
    changeUser("LocalFileTransferTarget", userSettingsText(getLocalFileTransferTarget()), userSettingsText(folder));
}

void Configuration_w_Qt::ignoredUpdateVersion(vorna::VersionInfo const& version)
{
    checkThread("Configuration_w_Qt::ignoredUpdateVersion");
    vorna::VersionInfo const current = ignoredUpdateVersion();
    // Equality is derived from the ordering alone: two versions are the same when neither is less
    // than the other.
    bool const differs = version.less(current) || current.less(version);
    if (!differs || version.isAny() || current.isAny())
        return;
    writeUser("IgnoredUpdateVersion", userSettingsText(version.asString()));
    notifyChange();
}

vorna::VersionInfo Configuration_w_Qt::ignoredUpdateVersion() const
{
    checkThread("Configuration_w_Qt::ignoredUpdateVersion");
    return vorna::VersionInfo::createMinVersion(userText("IgnoredUpdateVersion", "-1"));
}

int Configuration_w_Qt::getIndexOfLastViewTab()
{
    checkThread("Configuration_w_Qt::getIndexOfLastViewTab");
    // A stored text that is no number also gives 0, the default. The index is not checked against
    // the number of tabs; that is left to the caller.
    return userValue("LastViewTabIndex", 0).toInt();
}

void Configuration_w_Qt::setIndexOfLastViewTab(int index)
{
    checkThread("Configuration_w_Qt::setIndexOfLastViewTab");
    changeUser("LastViewTabIndex", getIndexOfLastViewTab(), index);
}

std::string Configuration_w_Qt::getPortalLogin()
{
    checkThread("Configuration_w_Qt::getPortalLogin");
    return userText("PortalLogin", "");
}

// Login and password are compared and written separately, so changing only one leaves the other
// key alone. When both change, notifyChange() runs twice, the first time before the new password
// is written.
void Configuration_w_Qt::setPortalLogin(std::string const& login, std::string const& password)
{
    checkThread("Configuration_w_Qt::setPortalLogin");
    changeUser("PortalLogin", userSettingsText(getPortalLogin()), userSettingsText(login));
    // The comparison is made on the plain password, which getPortalPassword() unscrambles, so the
    // scrambled form need not be the same for equal passwords.
    if (getPortalPassword() == password)
        return;
    writeUser("PortalPassword", userSettingsText(hx::encrypt(password, cPortalPasswordSeed)));
    notifyChange();
}

std::string Configuration_w_Qt::getPortalPassword()
{
    checkThread("Configuration_w_Qt::getPortalPassword");
    // Only the stored text is handed over; the seed is needed for scrambling alone. A missing key
    // passes the empty text on to decrypt().
    return hx::decrypt(userText("PortalPassword", ""));
}

void Configuration_w_Qt::setUserAlias(std::string const& alias)
{
    checkThread("Configuration_w_Qt::setUserAlias");
    changeUser("UserAlias", userSettingsText(getUserAlias()), userSettingsText(alias));
}

std::string Configuration_w_Qt::getUserAlias()
{
    checkThread("Configuration_w_Qt::getUserAlias");
    return userText("UserAlias", "");
}

void Configuration_w_Qt::setSupporterEmail(std::string const& email)
{
    checkThread("Configuration_w_Qt::setSupporterEmail");
    changeUser("SupporterEmail", userSettingsText(getSupporterEmail()), userSettingsText(email));
}

std::string Configuration_w_Qt::getSupporterEmail()
{
    checkThread("Configuration_w_Qt::getSupporterEmail");
    return userText("SupporterEmail", "");
}

void Configuration_w_Qt::setSupporterPhoneNumber(std::string const& number)
{
    checkThread("Configuration_w_Qt::setSupporterPhoneNumber");
    changeUser("SupporterPhoneNumber", userSettingsText(getSupporterPhoneNumber()), userSettingsText(number));
}

std::string Configuration_w_Qt::getSupporterPhoneNumber()
{
    checkThread("Configuration_w_Qt::getSupporterPhoneNumber");
    return userText("SupporterPhoneNumber", "");
}

// The caller's name is itself the key, at the same level as the other settings of the user store.
// It must therefore differ from their keys, such as "PortalLogin", or the two would overwrite each
// other.
QByteArray Configuration_w_Qt::getGeometry(std::string const& name) const
{
    checkThread("Configuration_w_Qt::getGeometry");
    return userValue(name.c_str(), QByteArray()).toByteArray();
}

void Configuration_w_Qt::setGeometry(std::string const& name, QByteArray const& geometry)
{
    checkThread("Configuration_w_Qt::setGeometry");
    // Written without comparing and without notifyChange(), unlike most setters here: observers of
    // the configuration are not told of a moved or resized window.
    writeUser(name.c_str(), geometry);
}

bool Configuration_w_Qt::hasGeometry(std::string const& name) const
{
    checkThread("Configuration_w_Qt::hasGeometry");
    // A key stored with an empty array counts as no geometry, just like a missing key.
    return !getGeometry(name).isEmpty();
}

void Configuration_w_Qt::showTaxameter()
{
    checkThread("Configuration_w_Qt::showTaxameter");
    changeUser("ShowTaxameter", shouldTaxameterBeShown(), true);
}

void Configuration_w_Qt::hideTaxameter()
{
    checkThread("Configuration_w_Qt::hideTaxameter");
    changeUser("ShowTaxameter", shouldTaxameterBeShown(), false);
}

bool Configuration_w_Qt::shouldTaxameterBeShown() const
{
    checkThread("Configuration_w_Qt::shouldTaxameterBeShown");
    // Shown until hidden: only a stored "false", "0" or empty text reads as false, and a missing
    // key as true.
    return userValue("ShowTaxameter", true).toBool();
}

bool Configuration_w_Qt::useSessionPassword() const
{
    checkThread("Configuration_w_Qt::useSessionPassword");
    return userValue("useSessionPassword", false).toBool();
}

void Configuration_w_Qt::setUseSessionPassword(bool use)
{
    checkThread("Configuration_w_Qt::setUseSessionPassword");
    changeUser("useSessionPassword", useSessionPassword(), use);
}

bool Configuration_w_Qt::synchronizeSessionViews() const
{
    checkThread("Configuration_w_Qt::synchronizeSessionViews");
    return userValue("synchronizeSessionViews", true).toBool();
}

void Configuration_w_Qt::setSynchronizeSessionViews(bool synchronize)
{
    checkThread("Configuration_w_Qt::setSynchronizeSessionViews");
    changeUser("synchronizeSessionViews", synchronizeSessionViews(), synchronize);
}

bool Configuration_w_Qt::closeSessionIfLastClientHasLeft() const
{
    checkThread("Configuration_w_Qt::closeSessionIfLastClientHasLeft");
    return userValue("closeSessionIfLastClientHasLeft", false).toBool();
}

void Configuration_w_Qt::setCloseSessionIfLastClientHasLeft(bool close)
{
    checkThread("Configuration_w_Qt::setCloseSessionIfLastClientHasLeft");
    changeUser("closeSessionIfLastClientHasLeft", closeSessionIfLastClientHasLeft(), close);
}

std::string Configuration_w_Qt::defaultSessionLogFolder() const
{
    // In USB mode the folder lies beside the application directory, not in the person's storage
    // directory, so the logs stay with the program. The names are appended without a separator, so
    // both directories must end with one: "/media/stick/app/" gives "/media/stick/app/../Session
    // History", which is then made canonical.
    if (isUsbMode())
        return pathForMobileApp(
            hx::io::Path(hx::io::Path::mApplicationDirectory + "../Session History", false).GetCanonicalPath(),
            hx::io::Path::mApplicationDirectory);
    return hx::io::Path::mApplicationStorageDirectory + "tavolux Data/Session History/";
}

// Gives the text as it is kept, with environment variables not yet expanded. The default folder
// serves twice, as the fallback for a missing key and as the second argument of sessionLogText().
std::string Configuration_w_Qt::storedSessionLogText() const
{
    std::string const folder = defaultSessionLogFolder();
    return sessionLogText(userText("SessionLogLocation", folder), folder);
}

std::string Configuration_w_Qt::getSessionLogLocation() const
{
    checkThread("Configuration_w_Qt::getSessionLogLocation");
    // Variables are expanded at each read and never written back, so the location follows a later
    // change of the environment. Expansion has to come before the path is made canonical, since
    // the variables may hold parts of the path.
    return hx::io::Path(hx::io::expandEnvironmentStrings(storedSessionLogText()), false).GetCanonicalPath();
}

void Configuration_w_Qt::setSessionLogLocation(std::string const& folder)
{
    checkThread("Configuration_w_Qt::setSessionLogLocation");
    // Converted before the comparison, so that in USB mode the new text and the stored one have
    // the same form. The comparison is between texts, not locations: a stored text with a variable
    // and the same folder written out count as different, and the new spelling is stored.
    std::string const text = isUsbMode() ? pathForMobileApp(folder, hx::io::Path::mApplicationDirectory) : folder;
    if (text == storedSessionLogText())
        return;
    writeUser("SessionLogLocation", userSettingsText(text));
    notifyChange();
}

std::string Configuration_w_Qt::getCaseDiaryPath() const
{
    checkThread("Configuration_w_Qt::getCaseDiaryPath");
    return userText("CaseDiaryPath", hx::io::Path::mApplicationDirectory + "tavolux CaseDiary/tavoluxCaseDiary");
}

bool Configuration_w_Qt::areSessionStartCommentsRequested()
{
    checkThread("Configuration_w_Qt::areSessionStartCommentsRequested");
    return userValue("AreSessionStartCommentsRequested", false).toBool();
}

void Configuration_w_Qt::requestSessionStartComments()
{
    checkThread("Configuration_w_Qt::requestSessionStartComments");
    // This and dontRequestSessionStartComments() share one key, which the getter reads as false
    // when missing. Withdrawing a request that was never made thus writes nothing; the pairs for
    // session end, first guest and report work the same way.
    changeUser("AreSessionStartCommentsRequested", areSessionStartCommentsRequested(), true);
}

void Configuration_w_Qt::dontRequestSessionStartComments()
{
    checkThread("Configuration_w_Qt::dontRequestSessionStartComments");
    changeUser("AreSessionStartCommentsRequested", areSessionStartCommentsRequested(), false);
}

bool Configuration_w_Qt::areSessionEndCommentsRequested()
{
    checkThread("Configuration_w_Qt::areSessionEndCommentsRequested");
    return userValue("AreSessionEndCommentsRequested", false).toBool();
}

void Configuration_w_Qt::requestSessionEndComments()
{
    checkThread("Configuration_w_Qt::requestSessionEndComments");
    changeUser("AreSessionEndCommentsRequested", areSessionEndCommentsRequested(), true);
}

void Configuration_w_Qt::dontRequestSessionEndComments()
{
    checkThread("Configuration_w_Qt::dontRequestSessionEndComments");
    changeUser("AreSessionEndCommentsRequested", areSessionEndCommentsRequested(), false);
}

bool Configuration_w_Qt::areFirstGuestEnterCommentsRequested()
{
    checkThread("Configuration_w_Qt::areFirstGuestEnterCommentsRequested");
    return userValue("AreFirstGuestEnterCommentsRequested", false).toBool();
}

void Configuration_w_Qt::requestFirstGuestEnterComments()
{
    checkThread("Configuration_w_Qt::requestFirstGuestEnterComments");
    changeUser("AreFirstGuestEnterCommentsRequested", areFirstGuestEnterCommentsRequested(), true);
}

void Configuration_w_Qt::dontRequestFirstGuestEnterComments()
{
    checkThread("Configuration_w_Qt::dontRequestFirstGuestEnterComments");
    changeUser("AreFirstGuestEnterCommentsRequested", areFirstGuestEnterCommentsRequested(), false);
}

bool Configuration_w_Qt::hasToGeneratedReport() const
{
    checkThread("Configuration_w_Qt::hasToGeneratedReport");
    return userValue("GenerateReport", false).toBool();
}

void Configuration_w_Qt::generateReport()
{
    checkThread("Configuration_w_Qt::generateReport");
    changeUser("GenerateReport", hasToGeneratedReport(), true);
}

void Configuration_w_Qt::dontGenerateReport()
{
    checkThread("Configuration_w_Qt::dontGenerateReport");
    changeUser("GenerateReport", hasToGeneratedReport(), false);
}

void Configuration_w_Qt::setVisibleShowArea(hx::Region const& area)
{
    checkThread("Configuration_w_Qt::setVisibleShowArea");
    // Regions are compared with their own equals() rather than as variants in changeUser(). A
    // missing key reads as an empty region, so setting an empty area then stores nothing.
    if (getVisibleShowArea().equals(area))
        return;
    writeUser("VisibleShowArea", hx::Region::asQRegion(area));
    notifyChange();
}

hx::Region Configuration_w_Qt::getVisibleShowArea() const
{
    checkThread("Configuration_w_Qt::getVisibleShowArea");
    return hx::Region::fromQRegion(userValue("VisibleShowArea", QRegion()).value<QRegion>());
}

bool Configuration_w_Qt::RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed() const
{
    checkThread("Configuration_w_Qt::RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed");
    // Web mode answers before the store is looked at, so the hint stays suppressed there whatever
    // the key holds.
    return isWebMode() || userValue("suppressRKF_UsageChanges_tvx12_to_tvx15_Hint", false).toBool();
}

void Configuration_w_Qt::suppressRKF_UsageChanges_tvx12_to_tvx15_Hint(bool suppress)
{
    checkThread("Configuration_w_Qt::suppressRKF_UsageChanges_tvx12_to_tvx15_Hint");
    // The current value includes the web mode's answer: there suppressing compares true with true
    // and writes nothing.
    changeUser(
        "suppressRKF_UsageChanges_tvx12_to_tvx15_Hint", RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed(), suppress);
}

bool Configuration_w_Qt::loginAdvantagesHintIsSuppressed() const
{
    checkThread("Configuration_w_Qt::loginAdvantagesHintIsSuppressed");
    return isWebMode() || userValue("suppressLoginAdvantagesHint", false).toBool();
}

void Configuration_w_Qt::suppressLoginAdvantagesHint(bool suppress)
{
    checkThread("Configuration_w_Qt::suppressLoginAdvantagesHint");
    changeUser("suppressLoginAdvantagesHint", loginAdvantagesHintIsSuppressed(), suppress);
}

void Configuration_w_Qt::setAutomaticActivateRKF(bool activate)
{
    checkThread("Configuration_w_Qt::setAutomaticActivateRKF");
    changeUser("AutomaticRKFActivation", getAutomaticActivateRKF(), activate);
}

bool Configuration_w_Qt::getAutomaticActivateRKF() const
{
    checkThread("Configuration_w_Qt::getAutomaticActivateRKF");
    // On unless a stored value turns it off. Switching it on again later stores true and does not
    // remove the key.
    return userValue("AutomaticRKFActivation", true).toBool();
}

void Configuration_w_Qt::setBehaviorOfHost_MinimizeHostOnGuestEntry(bool minimize)
{
    checkThread("Configuration_w_Qt::setBehaviorOfHost_MinimizeHostOnGuestEntry");
    changeUser("MinimizeHostOnGuestEntry", getBehaviorOfHost_MinimizeHostOnGuestEntry(), minimize);
}

bool Configuration_w_Qt::getBehaviorOfHost_MinimizeHostOnGuestEntry() const
{
    checkThread("Configuration_w_Qt::getBehaviorOfHost_MinimizeHostOnGuestEntry");
    return userValue("MinimizeHostOnGuestEntry", false).toBool();
}

bool Configuration_w_Qt::getAskForSupportPermissionByGuest() const
{
    checkThread("Configuration_w_Qt::getAskForSupportPermissionByGuest");
    // A missing key means that the guest is asked, so permission is skipped only after an explicit
    // choice.
    return userValue("AskForSupportPermissionByGuest", true).toBool();
}

void Configuration_w_Qt::setAskForSupportPermissionByGuest(bool const& ask)
{
    checkThread("Configuration_w_Qt::setAskForSupportPermissionByGuest");
    changeUser("AskForSupportPermissionByGuest", getAskForSupportPermissionByGuest(), ask);
}

void Configuration_w_Qt::setWorkspaceSortedColumn(int column)
{
    checkThread("Configuration_w_Qt::setWorkspaceSortedColumn");
    // The getter's default is the caller's, so the setter needs one of its own. With -1 standing
    // for "nothing stored", the first choice of column 0 is still written (-1 differs from 0); a
    // default of 0 would lose it, and a reader with another default would not see it.
    changeUser("inquiryTableSortedColumn", getWorkspaceSortedColumn(-1), column);
}

int Configuration_w_Qt::getWorkspaceSortedColumn(int defaultColumn) const
{
    checkThread("Configuration_w_Qt::getWorkspaceSortedColumn");
    return userValue("inquiryTableSortedColumn", defaultColumn).toInt();
}

void Configuration_w_Qt::sortOrder(int order)
{
    checkThread("Configuration_w_Qt::sortOrder");
    changeUser("inquiryTableSortOrder", sortOrder(), order);
}

int Configuration_w_Qt::sortOrder() const
{
    checkThread("Configuration_w_Qt::sortOrder");
    // The order is kept as a plain number and not checked for its range; a stored text that is no
    // number reads as 0, not as the default 2.
    return userValue("inquiryTableSortOrder", 2).toInt();
}

} // namespace application::dm
