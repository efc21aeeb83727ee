#include "domainmodel/impl/private/StoredUrlTexts.h"

#include <QByteArray>

namespace application::dm {

namespace {

std::string percentDecoded(std::string const& text)
{
    QByteArray const bytes = QByteArray::fromPercentEncoding(QByteArray(text.data(), qsizetype(text.size())));
    return std::string(bytes.constData(), size_t(bytes.size()));
}

} // namespace

std::string serverAddressText(sl::Url const& url)
{
    // Escaped, neither part holds a backslash, ":" or "@", so the parser hands both back whole.
    std::string credentials;
    if (!url.login().empty()) {
        if (!url.domain().empty())
            credentials = sl::escapeString(url.domain()) + "\\";
        credentials += sl::escapeString(url.login()) + "@";
    }
    std::string text = url.toString();
    text.insert(url.schemeText().empty() ? 0 : url.schemeText().size() + 3, credentials);
    return text;
}

sl::Url serverAddressFromText(std::string const& text, std::string const& passphrase)
{
    sl::Url url(text);
    std::string const user = url.login();
    size_t const separator = user.find('\\');
    if (separator == std::string::npos) {
        url.setLogin(percentDecoded(user));
    } else {
        url.setDomain(percentDecoded(user.substr(0, separator)));
        url.setLogin(percentDecoded(user.substr(separator + 1)));
    }
    url.setPassphrase(passphrase);
    return url;
}

std::string updateAddressText(sl::Url const& url)
{
    return url.toString();
}

sl::Url updateAddressFromText(std::string const& text)
{
    return sl::Url(text);
}

} // namespace application::dm
