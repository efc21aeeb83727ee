// Texts from outside that the shared UI elements read: IDs and gateway addresses a person types,
// a window's chrome list as a description gives it, a date from the server, an e-mail address.
// The first byte chooses the reader; the rest is the text. Oracles: a typed ID keeps no blank
// and, recognised without its prefix, has the ID's length; a gateway address always comes back
// as https on 443, or empty; every chrome word read is a name that writes back as that word; a readable date
// exists only for a valid one; an e-mail address holds an "@" and no blank.
#include "UiTools.h"
#include "UiToolsLinks.h"
#include "UiToolsWindow.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

namespace {

void typedId(std::string const& text, bool company)
{
    std::string id = text;
    bool const recognised = company ? tools::extractRawCompanyID(&id) : tools::isSessionID(&id);
    if (id.find(' ') != std::string::npos)
        std::abort();
    std::string squeezed;
    for (char c : text) {
        if (c != ' ')
            squeezed += c;
    }
    bool const prefixed
        = !squeezed.empty() && (squeezed[0] == (company ? 'F' : 'S') || squeezed[0] == (company ? 'f' : 's'));
    if (recognised && !prefixed && (company ? (id.size() < 9 || id.size() > 10) : id.size() != 8))
        std::abort();
    if (prefixed && (!recognised || id != squeezed.substr(1)))
        std::abort();
    (company ? tools::formatCompanyIDforUI(id) : tools::formatSessionIDforUI(id)).size();
}

// Text that makes no address with https and 443 (a relative path beside the port) gives "".
void gateway(std::string const& text)
{
    std::string const address = tools::getGatewayAdress(text);
    if (address.empty())
        return;
    QUrl const url(QString::fromStdString(address));
    if (address.rfind("https://", 0) != 0 || url.port() != 443)
        std::abort();
}

void chromeList(std::string const& text)
{
    std::istringstream in(text);
    for (app_elements::window::CHROME chrome = app_elements::window::NONE;;) {
        std::streampos const before = in.tellg();
        if (!(in >> chrome))
            break;
        std::istringstream again(text.substr(size_t(before)));
        std::string word;
        again >> word;
        std::ostringstream written;
        written << chrome;
        if (written.str() != word)
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    std::string const text(reinterpret_cast<char const*>(data) + 1, size - 1);
    switch (data[0] % 5) {
    case 0:
    case 1:
        typedId(text, data[0] % 5 == 0);
        break;
    case 2:
        gateway(text);
        break;
    case 3:
        chromeList(text);
        break;
    case 4: {
        QString const date = tools::readableDate(text);
        if (!date.isEmpty() && !QDateTime::fromString(QString::fromUtf8(text), Qt::ISODate).isValid())
            std::abort();
        QString const address = QString::fromUtf8(text);
        if (tools::isEmailAddress(address)
            && (!address.contains(QLatin1Char('@')) || address.contains(QLatin1Char(' '))))
            std::abort();
        break;
    }
    }
    return 0;
}
