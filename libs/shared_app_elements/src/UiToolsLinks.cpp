/*
 * Builds web addresses as text, piece by piece, and turns them into QUrls at the last step. A jump
 * link starts as an empty query that the append functions extend, goes behind the script path and
 * the current server in onServer, and reaches the browser through openInBrowser. FAQ and feedback
 * links run through createJumplink, while the client download builds a shorter query of its own.
 * Enum values become query words through nameOf, the stream operators and the name tables.
 */
#include "UiToolsLinks.h"

#include "EnumNames.h"
#include "StartVocabulary.h"
#include "threading/MainThreadCheck.h"

#include <QDesktopServices>
#include <QLocale>

#include <mutex>
#include <sstream>

namespace tools {

namespace {

// These words are sent as the value of "func", so changing a spelling changes what the script
// receives. A new enumerator needs a row here, or its link carries the "unknown JumplinkMethod id"
// text.
hx::EnumNameMap const cJumplinkMethodNames = {
    { faq, "faq" },
    { startguest, "startguest" },
    { download, "download" },
    { update, "update" },
    { manual, "manual" },
    { toWebPortal, "toWebPortal" },
    { maintenance, "maintenance" },
    { releasenotes, "releasenotes" },
    { client_download, "client_download" },
    { sampleAdscreen, "sampleAdscreen" },
    { customerFeedback, "customerFeedback" },
};

hx::EnumNameMap const cFaqTopicNames = {
    { RKF_CHANGES_TVX12_TO_15, "RKF_CHANGES_TVX12_TO_15" },
    { WHAT_IS_A_GRAVATAR, "WHAT_IS_A_GRAVATAR" },
    { RKF_HOWTO, "RKF_HOWTO" },
    { ADVANTAGES_OF_LOGIN, "ADVANTAGES_OF_LOGIN" },
    { HOW_TO_ADD_REMOTE_HOST, "HOW_TO_ADD_REMOTE_HOST" },
    { SUPPORTER_ROLES, "SUPPORTER_ROLES" },
    { COMPANY_ID_AND_LINKS, "COMPANY_ID_AND_LINKS" },
    { HOW_TO_CHANGE_SERVER, "HOW_TO_CHANGE_SERVER" },
};

hx::EnumNameMap const cFeedbackTopicNames = {
    { POSTUNINSTALL, "POSTUNINSTALL" },
    { LIKE, "LIKE" },
    { DONT_LIKE, "DONT_LIKE" },
    { SUPPORT_REQUEST, "SUPPORT_REQUEST" },
    { IDEA, "IDEA" },
};

hx::ReverseEnumMap gJumplinkMethodsByName { nullptr };
hx::ReverseEnumMap gFaqTopicsByName { nullptr };
hx::ReverseEnumMap gFeedbackTopicsByName { nullptr };

// Both paths start with a slash because they are joined directly to a server text that ends
// without one.
constexpr char cJumplinkScript[] = "/fileadmin/scripts/functionurl.php";
constexpr char cPictures[] = "/function-url/product/resources/";

// Guards gMakerWebServer: a builder may read it on one thread while setMakerWebServer replaces it
// on another. The getter returns a copy made under the lock, so no caller holds a reference into
// the shared string.
std::mutex gServerLock;
std::string gMakerWebServer = "http://www." + tavolux::DefaultProductName;

// Relies on the operator<< overloads from the header. These enums convert to integers, so without
// an overload the stream would write 5 instead of "manual".
template <class Enum> std::string nameOf(Enum value)
{
    std::ostringstream out;
    out << value;
    return out.str();
}

// The server is read when the address is built; a QUrl made before a call of setMakerWebServer
// keeps the old one.
QUrl onServer(std::string const& pathAndQuery)
{
    return QUrl(QString::fromUtf8(makerWebServer() + pathAndQuery));
}

void openInBrowser(QUrl const& url)
{
    QDesktopServices::openUrl(url);
}

} // namespace

std::ostream& operator<<(std::ostream& out, JumplinkMethod value)
{
    return hx::writeEnum(out, cJumplinkMethodNames, "JumplinkMethod", value);
}

std::ostream& operator<<(std::ostream& out, FAQ_Topic value)
{
    return hx::writeEnum(out, cFaqTopicNames, "FAQ_Topic", value);
}

std::ostream& operator<<(std::ostream& out, Feedback_Topic value)
{
    return hx::writeEnum(out, cFeedbackTopicNames, "Feedback_Topic", value);
}

std::istream& operator>>(std::istream& in, JumplinkMethod& value)
{
    return hx::readEnum(in, cJumplinkMethodNames, gJumplinkMethodsByName, value);
}

std::istream& operator>>(std::istream& in, FAQ_Topic& value)
{
    return hx::readEnum(in, cFaqTopicNames, gFaqTopicsByName, value);
}

std::istream& operator>>(std::istream& in, Feedback_Topic& value)
{
    return hx::readEnum(in, cFeedbackTopicNames, gFeedbackTopicsByName, value);
}

std::string makerWebServer()
{
    std::lock_guard guard(gServerLock);
    return gMakerWebServer;
}

void setMakerWebServer(std::string const& server)
{
    std::lock_guard guard(gServerLock);
    gMakerWebServer = server;
}

// Tests for emptiness, not for a "?": from "", langid=de-DE gives "?langid=de-DE", and bs=mac_osx
// then adds "&bs=mac_osx". A non-empty text handed in must already hold its "?".
void append(std::string& query, std::string const& key, std::string const& value)
{
    query += query.empty() ? '?' : '&';
    query += key;
    query += '=';
    query += value;
}

void appendLangid(std::string& query)
{
    append(
        query, "langid", QLocale::system().name().replace(QLatin1Char('_'), QLatin1Char('-')).toUtf8().toStdString());
}

void appendOS(std::string& query)
{
    append(query, "bs", cJumplinkSystem);
}

void appendProductID(std::string& query)
{
    append(query, "productid", tavolux::cCurrentProductid);
}

// Nothing is merged: a key that occurs twice, or is already in the query, appears again.
void appendArgs(std::string& query, LinkParameters const& parameters)
{
    for (auto const& [key, value] : parameters)
        append(query, key, value);
}

std::string addLangid(std::string const& query)
{
    std::string copy = query;
    appendLangid(copy);
    return copy;
}

std::string addOS(std::string const& query)
{
    std::string copy = query;
    appendOS(copy);
    return copy;
}

QUrl createJumplink(JumplinkMethod method, LinkParameters const& parameters)
{
    std::string query;
    appendLangid(query);
    appendOS(query);
    appendProductID(query);
    append(query, "func", nameOf(method));
    appendArgs(query, parameters);
    return onServer(cJumplinkScript + query);
}

void openJumplink(JumplinkMethod method)
{
    HX_CHECK_MAIN_THREAD("tools::openJumplink");
    openInBrowser(createJumplink(method));
}

void openJumplink(JumplinkMethod method, LinkParameters const& parameters)
{
    HX_CHECK_MAIN_THREAD("tools::openJumplink");
    openInBrowser(createJumplink(method, parameters));
}

QUrl createLinkForFAQ(FAQ_Topic topic)
{
    return createJumplink(faq, { { "topic", nameOf(topic) } });
}

void openLinkForFAQ(FAQ_Topic topic)
{
    HX_CHECK_MAIN_THREAD("tools::openLinkForFAQ");
    openInBrowser(createLinkForFAQ(topic));
}

// The parameters are copied because the topic has to follow the caller's pairs in the same list.
QUrl createLinkForFeedback(Feedback_Topic topic, LinkParameters const& parameters)
{
    LinkParameters withTopic = parameters;
    withTopic.emplace_back("topic", nameOf(topic));
    return createJumplink(customerFeedback, withTopic);
}

void openLinkForFeedback(Feedback_Topic topic, LinkParameters const& parameters)
{
    HX_CHECK_MAIN_THREAD("tools::openLinkForFeedback");
    openInBrowser(createLinkForFeedback(topic, parameters));
}

// The letter comes from kind, so id is given without it: 'S', "12345678" and "ab" make the value
// ".c.S12345678...g.ab..". The func word is written out here and has to stay equal to the
// client_download row of cJumplinkMethodNames.
QUrl createLinkForClientDownload(char kind, std::string const& id, std::string const& second)
{
    std::string query;
    appendProductID(query);
    append(query, "func", "client_download");
    std::string value = ".c.";
    value.append(1, kind).append(id).append("...g.").append(second).append("..");
    append(query, "id", value);
    return onServer(cJumplinkScript + query);
}

QUrl createLinkForClientDownloadWithSessionID(std::string const& id, std::string const& second)
{
    return createLinkForClientDownload('S', id, second);
}

QUrl createLinkForClientDownloadWithCompanyID(std::string const& id, std::string const& second)
{
    return createLinkForClientDownload('F', id, second);
}

// The size is the text of one side and is used twice: "64" gives supporter_logo_64x64.png.
QUrl createLinkForDefaultSupporterImage(QString const& size)
{
    // Appended piece by piece: GCC 12 at -O3 reports a false overlap for a short literal put in
    // front of a string.
    std::string name = "supporter_logo";
    if (!size.isEmpty()) {
        std::string const side = size.toUtf8().toStdString();
        name.append("_").append(side).append("x").append(side);
    }
    name.append(".png");
    return onServer(cPictures + name);
}

QUrl createLinkForDefaultFixedSupporterImage()
{
    return onServer(cPictures + std::string("fixed_supporter.png"));
}

QUrl createLinkForDefaultCompanyImage()
{
    return onServer(cPictures + std::string("firmen_logo.png"));
}

std::string getGatewayAdress(QString const& typed)
{
    QUrl url = QUrl::fromUserInput(typed);
    url.setPort(443);
    url.setScheme(QStringLiteral("https"));
    return url.toString().toUtf8().toStdString();
}

std::string getGatewayAdress(std::string const& typed)
{
    return getGatewayAdress(QString::fromUtf8(typed));
}

} // namespace tools
