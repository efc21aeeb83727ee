// tools:: web jump links: addresses of the maker's jump-link script, which forwards a browser to
// the help, manual, FAQ, feedback, download or maintenance page it is asked for, and of the
// default pictures on the same web server; opening them in the default browser; and the
// normalisation of a typed gateway address.
//
// A jump link's query carries "langid" (the system locale, "-" for "_"), "bs", "productid",
// "func" (the method's name) and the caller's pairs, in that order; keys and values go in
// unescaped. The web server is one setting (makerWebServer); everything else here is fixed.
// Builders and the setting run on any thread; opening a link on the main thread (checked in debug builds).
#pragma once

#include <QString>
#include <QUrl>

#include <cstdint>
#include <iosfwd>
#include <string>
#include <utility>
#include <vector>

namespace tools {

enum JumplinkMethod : int32_t {
    faq = 1,
    startguest = 2,
    download = 3,
    update = 4,
    manual = 5,
    toWebPortal = 6,
    maintenance = 7,
    releasenotes = 8,
    client_download = 9,
    sampleAdscreen = 10,
    customerFeedback = 11,
};

enum FAQ_Topic : int32_t {
    RKF_CHANGES_TVX12_TO_15 = 1,
    WHAT_IS_A_GRAVATAR = 2,
    RKF_HOWTO = 3,
    ADVANTAGES_OF_LOGIN = 4,
    HOW_TO_ADD_REMOTE_HOST = 5,
    SUPPORTER_ROLES = 6,
    COMPANY_ID_AND_LINKS = 7,
    HOW_TO_CHANGE_SERVER = 8,
};

enum Feedback_Topic : int32_t {
    POSTUNINSTALL = 1,
    LIKE = 2,
    DONT_LIKE = 3,
    SUPPORT_REQUEST = 4,
    IDEA = 5,
};

// The name, or "unknown <Enum> id (<value>)"; a word that is no name sets the fail flag and
// leaves the value unchanged.
std::ostream& operator<<(std::ostream& out, JumplinkMethod value);
std::ostream& operator<<(std::ostream& out, FAQ_Topic value);
std::ostream& operator<<(std::ostream& out, Feedback_Topic value);
std::istream& operator>>(std::istream& in, JumplinkMethod& value);
std::istream& operator>>(std::istream& in, FAQ_Topic& value);
std::istream& operator>>(std::istream& in, Feedback_Topic& value);

// The caller's extra (key, value) pairs, in order.
using LinkParameters = std::vector<std::pair<std::string, std::string>>;

// The value of "bs": the word the jump-link script knows for the client's system. The script has
// no word for Linux that we know of, so it gets the one of the system the client was first made for.
inline constexpr char cJumplinkSystem[] = "mac_osx";

// The maker's web server, scheme and host (and port) without a trailing slash; every address
// below is on it. Fixed in the program; tests point it at a loopback server.
std::string makerWebServer();
void setMakerWebServer(std::string const& server);

// "?" on an empty query, "&" otherwise, then key=value.
void append(std::string& query, std::string const& key, std::string const& value);
void appendLangid(std::string& query);
void appendOS(std::string& query);
void appendProductID(std::string& query);
void appendArgs(std::string& query, LinkParameters const& parameters);
std::string addLangid(std::string const& query);
std::string addOS(std::string const& query);

QUrl createJumplink(JumplinkMethod method, LinkParameters const& parameters = {});
// In the default browser.
void openJumplink(JumplinkMethod method);
void openJumplink(JumplinkMethod method, LinkParameters const& parameters);
// The faq link with ("topic", name).
QUrl createLinkForFAQ(FAQ_Topic topic);
void openLinkForFAQ(FAQ_Topic topic);
// The customerFeedback link with the caller's pairs and then ("topic", name).
QUrl createLinkForFeedback(Feedback_Topic topic, LinkParameters const& parameters = {});
void openLinkForFeedback(Feedback_Topic topic, LinkParameters const& parameters = {});
// "?productid=..&func=client_download&id=.c.<kind><id>...g.<second>..": no langid, no bs.
QUrl createLinkForClientDownload(char kind, std::string const& id, std::string const& second);
QUrl createLinkForClientDownloadWithSessionID(std::string const& id, std::string const& second);
QUrl createLinkForClientDownloadWithCompanyID(std::string const& id, std::string const& second);
// supporter_logo.png for an empty size, else supporter_logo_<size>x<size>.png.
QUrl createLinkForDefaultSupporterImage(QString const& size);
QUrl createLinkForDefaultFixedSupporterImage();
QUrl createLinkForDefaultCompanyImage();

// A typed gateway address read as user input, with the scheme https and the port 443 whatever it
// said, as text ("https://host:443/path").
std::string getGatewayAdress(QString const& typed);
std::string getGatewayAdress(std::string const& typed);

} // namespace tools
