// Fuzz target of the person's settings file as the program reads it at start: the bytes are the
// INI file, which anybody with the person's rights may have edited, read through the settings
// object over the settings library, as start-up opens it. Oracle: every reader answers without a
// fault, and what the readers give, written through the setters into a fresh file, reads back the
// same (texts, scrambled password, numbers, switches, window geometry, visible area, proxy record,
// kept support-request abstracts).
#include "SettingsFiles.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "graphic/Region.h"
#include "network/ProxySettings.h"
#include "presentation/JsonMessage.h"

#include <QByteArray>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace {

using application::dm::Configuration_w_Qt;
using application::fuzz::SettingsFiles;
using hx::test::fuzzRequire;

constexpr char const* cGeometryName = "MainWindowGeometry";

// The switches of the person's store, each with its setter.
struct Switch {
    bool (*get)(Configuration_w_Qt&);
    void (*set)(Configuration_w_Qt&, bool);
};
Switch const cSwitches[] = {
    { [](Configuration_w_Qt& s) { return s.shouldTaxameterBeShown(); },
        [](Configuration_w_Qt& s, bool on) { on ? s.showTaxameter() : s.hideTaxameter(); } },
    { [](Configuration_w_Qt& s) { return s.useSessionPassword(); },
        [](Configuration_w_Qt& s, bool on) { s.setUseSessionPassword(on); } },
    { [](Configuration_w_Qt& s) { return s.synchronizeSessionViews(); },
        [](Configuration_w_Qt& s, bool on) { s.setSynchronizeSessionViews(on); } },
    { [](Configuration_w_Qt& s) { return s.closeSessionIfLastClientHasLeft(); },
        [](Configuration_w_Qt& s, bool on) { s.setCloseSessionIfLastClientHasLeft(on); } },
    { [](Configuration_w_Qt& s) { return s.areSessionStartCommentsRequested(); },
        [](Configuration_w_Qt& s, bool on) {
            on ? s.requestSessionStartComments() : s.dontRequestSessionStartComments();
        } },
    { [](Configuration_w_Qt& s) { return s.areSessionEndCommentsRequested(); },
        [](Configuration_w_Qt& s, bool on) {
            on ? s.requestSessionEndComments() : s.dontRequestSessionEndComments();
        } },
    { [](Configuration_w_Qt& s) { return s.areFirstGuestEnterCommentsRequested(); },
        [](Configuration_w_Qt& s, bool on) {
            on ? s.requestFirstGuestEnterComments() : s.dontRequestFirstGuestEnterComments();
        } },
    { [](Configuration_w_Qt& s) { return s.hasToGeneratedReport(); },
        [](Configuration_w_Qt& s, bool on) { on ? s.generateReport() : s.dontGenerateReport(); } },
    { [](Configuration_w_Qt& s) { return s.RKF_UsageChanges_tvx12_to_tvx15_Hint_isSuppressed(); },
        [](Configuration_w_Qt& s, bool on) { s.suppressRKF_UsageChanges_tvx12_to_tvx15_Hint(on); } },
    { [](Configuration_w_Qt& s) { return s.loginAdvantagesHintIsSuppressed(); },
        [](Configuration_w_Qt& s, bool on) { s.suppressLoginAdvantagesHint(on); } },
    { [](Configuration_w_Qt& s) { return s.getAutomaticActivateRKF(); },
        [](Configuration_w_Qt& s, bool on) { s.setAutomaticActivateRKF(on); } },
    { [](Configuration_w_Qt& s) { return s.getBehaviorOfHost_MinimizeHostOnGuestEntry(); },
        [](Configuration_w_Qt& s, bool on) { s.setBehaviorOfHost_MinimizeHostOnGuestEntry(on); } },
    { [](Configuration_w_Qt& s) { return s.getAskForSupportPermissionByGuest(); },
        [](Configuration_w_Qt& s, bool on) { s.setAskForSupportPermissionByGuest(on); } },
};

// Everything the readers of the person's store give that a setter takes back.
struct Values {
    std::string portalLogin;
    std::string portalPassword;
    std::string alias;
    std::string email;
    std::string phone;
    std::string transferTarget;
    int tab = 0;
    int column = 0;
    int order = 0;
    std::vector<bool> switches;
    QByteArray geometry;
    hx::Region visibleArea;
    ::service::ProxySettings proxy;
    std::vector<std::string> abstracts;
};

std::string abstractText(SmartPtr<application::dm::InquiryAbstractValue> const& abstract)
{
    sl::JsonMessage message;
    abstract->serialize(message);
    return message.asCompactString();
}

Values readAll(Configuration_w_Qt& settings)
{
    Values values;
    values.portalLogin = settings.getPortalLogin();
    values.portalPassword = settings.getPortalPassword();
    values.alias = settings.getUserAlias();
    values.email = settings.getSupporterEmail();
    values.phone = settings.getSupporterPhoneNumber();
    values.transferTarget = settings.getLocalFileTransferTarget();
    values.tab = settings.getIndexOfLastViewTab();
    values.column = settings.getWorkspaceSortedColumn(-1);
    values.order = settings.sortOrder();
    for (Switch const& each : cSwitches)
        values.switches.push_back(each.get(settings));
    values.geometry = settings.getGeometry(cGeometryName);
    values.visibleArea = settings.getVisibleShowArea();
    values.proxy = settings.networkSettings();
    for (application::dm::UUID const& uuid : settings.inquiryAbstracts()) {
        SmartPtr<application::dm::InquiryAbstractValue> const abstract = settings.loadInquiryAbstract(uuid);
        fuzzRequire(bool(abstract));
        values.abstracts.push_back(abstractText(abstract));
    }
    // Readers without a setter that takes their answer back whole.
    settings.getSessionLogLocation();
    settings.getCaseDiaryPath();
    settings.ignoredUpdateVersion();
    settings.hasGeometry(cGeometryName);
    return values;
}

void writeAll(Configuration_w_Qt& settings, Values const& values)
{
    settings.setPortalLogin(values.portalLogin, values.portalPassword);
    settings.setUserAlias(values.alias);
    settings.setSupporterEmail(values.email);
    settings.setSupporterPhoneNumber(values.phone);
    settings.setLocalFileTransferTarget(values.transferTarget);
    settings.setIndexOfLastViewTab(values.tab);
    settings.setWorkspaceSortedColumn(values.column);
    settings.sortOrder(values.order);
    for (size_t i = 0; i < values.switches.size(); ++i)
        cSwitches[i].set(settings, values.switches[i]);
    settings.setGeometry(cGeometryName, values.geometry);
    settings.setVisibleShowArea(values.visibleArea);
    settings.userNetworkSettings(values.proxy);
    for (std::string const& text : values.abstracts)
        settings.saveInquiryAbstract(application::dm::InquiryAbstractValue::createFromJson(text));
}

void checkReadBack(Values const& read, Values const& back)
{
    fuzzRequire(back.portalLogin == read.portalLogin && back.portalPassword == read.portalPassword);
    fuzzRequire(back.alias == read.alias && back.email == read.email && back.phone == read.phone);
    fuzzRequire(back.transferTarget == read.transferTarget);
    fuzzRequire(back.tab == read.tab && back.column == read.column && back.order == read.order);
    fuzzRequire(back.switches == read.switches);
    fuzzRequire(back.geometry == read.geometry);
    fuzzRequire(back.visibleArea.equals(read.visibleArea));
    fuzzRequire(back.proxy == read.proxy);
    // Saved under new identifiers: compared as a set.
    std::vector<std::string> before = read.abstracts;
    std::vector<std::string> after = back.abstracts;
    std::sort(before.begin(), before.end());
    std::sort(after.begin(), after.end());
    fuzzRequire(before == after);
}

// Qt reads a "@Variant(...)" value with the stream reader of whatever type the value names, and its
// region reader takes time that grows with the rectangle count the value states, not with its bytes:
// a few bytes can ask for billions, which holds the reader for minutes (the toolkit's, noted; no
// code of ours runs there). Inputs are kept only where every such value is a region whose count its
// bytes hold, in the form and with the escapes Qt writes; any other escape, a region of another
// form, or a list or map of variants (which may hold one) keeps the input out.
bool variantsAreRegionsThatFit(std::string const& text)
{
    for (size_t at = text.find("@Variant("); at != std::string::npos; at = text.find("@Variant(", at + 1)) {
        size_t const end = text.find('\n', at);
        std::string line = text.substr(at + 9, end == std::string::npos ? std::string::npos : end - at - 9);
        while (!line.empty() && (line.back() == '\r' || line.back() == '"'))
            line.pop_back();
        if (line.empty() || line.back() != ')')
            return false;
        line.pop_back();
        std::string bytes;
        for (size_t i = 0; i < line.size(); ++i) {
            char const c = line[i];
            if (c == '"')
                return false;
            if (c != '\\') {
                bytes.push_back(c);
                continue;
            }
            if (++i >= line.size())
                return false;
            static std::string const plain = "abfnrtv";
            static std::string const coded = "\a\b\f\n\r\t\v";
            char const e = line[i];
            bool const digitNext = i + 1 < line.size() && std::isxdigit(uint8_t(line[i + 1]));
            if (size_t const k = plain.find(e); k != std::string::npos)
                bytes.push_back(coded[k]);
            else if (e == '\\' || e == '"')
                bytes.push_back(e);
            else if (e == '0' && !digitNext)
                bytes.push_back('\0');
            else if (e == 'x' && digitNext) {
                unsigned value = 0;
                int digits = 0;
                for (; i + 1 < line.size() && std::isxdigit(uint8_t(line[i + 1])); ++digits)
                    value = value * 16 + unsigned(std::stoi(std::string(1, line[++i]), nullptr, 16));
                if (digits > 2)
                    return false;
                bytes.push_back(char(value));
            } else
                return false;
        }
        auto word = [&](size_t from) {
            return bytes.size() < from + 4
                ? ~0u
                : uint32_t(uint8_t(bytes[from])) << 24 | uint32_t(uint8_t(bytes[from + 1])) << 16
                    | uint32_t(uint8_t(bytes[from + 2])) << 8 | uint32_t(uint8_t(bytes[from + 3]));
        };
        // Lists, maps and hashes of variants may hold a region; a region (type 72 in the streams
        // settings use; read whatever its null flag says) is kept when null, empty or in the rectangles' form: 10, the
        // count, 16 bytes each. Other types read no more than their bytes.
        uint32_t const type = word(0);
        if (type == 8 || type == 9 || type == 28)
            return false;
        if (type != 72)
            continue;
        uint32_t const length = word(5);
        if (bytes.size() < 9)
            return false;
        if (length == 0 || length == ~0u)
            continue;
        if (bytes.size() != 9 + size_t(length) || length < 8 || word(9) != 10 || (length - 8) % 16 != 0
            || word(13) != (length - 8) / 16)
            return false;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    if (!variantsAreRegionsThatFit(bytes))
        return 0;
    SettingsFiles& files = SettingsFiles::get("user settings");
    hx::test::runInput(hx::test::fuzzWorker("user settings"), [&] {
        std::filesystem::path const folder = files.next();
        {
            SettingsFiles::write(SettingsFiles::personFile(folder / "person"), bytes);
            SmartPtr<Configuration_w_Qt> const stored = files.open(true);
            Values const read = readAll(*stored);
            SettingsFiles::close(stored);

            SettingsFiles::setPerson(folder / "fresh");
            SmartPtr<Configuration_w_Qt> const fresh = files.open(true);
            writeAll(*fresh, read);
            SettingsFiles::close(fresh);
            SmartPtr<Configuration_w_Qt> const reopened = files.open(true);
            checkReadBack(read, readAll(*reopened));
            SettingsFiles::close(reopened);
        }
        SettingsFiles::forget(folder);
    });
    return 0;
}
