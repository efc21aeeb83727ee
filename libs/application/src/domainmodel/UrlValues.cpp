#include "domainmodel/UrlValues.h"

#include "presentation/Message.h"

namespace application::dm {

void Url::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "Url");
    message.WriteString(server());
    message.WriteString(path());
    message.WriteString(port());
    message.WriteString(schemeText());
    message.WriteString(domain());
    message.WriteString(login());
    message.WriteString(passphrase());
    message.WriteSignedInt(scheme());
}

void Url::deserialize(sl::Message& message)
{
    std::string server, path, port, schemeText, domain, login, passphrase;
    int scheme = 0;
    {
        sl::Message::ReadComplexType record(message);
        for (std::string* part : { &server, &path, &port, &schemeText, &domain, &login, &passphrase })
            message.ReadString(*part);
        message.ReadSignedInt(scheme);
    }
    setServer(server);
    setPath(path);
    setPortText(port);
    setSchemeText(schemeText);
    setDomain(domain);
    setLogin(login);
    setPassphrase(passphrase);
    setScheme(scheme);
}

Url_w_SSH_Auth::Url_w_SSH_Auth(std::string const& text)
    : Url(sl::Url(text))
{
}

Url_w_SSH_Auth::Url_w_SSH_Auth(std::string const& server, unsigned port, std::string const& fingerprint)
    : Url(sl::Url(server, port))
{
    mAuth.mHostKeyFingerprint = fingerprint;
}

Url_w_SSH_Auth::Url_w_SSH_Auth(
    std::string const& text, std::string const& login, std::string const& passphrase, std::string const& domain)
    : Url(text, login, passphrase, domain)
{
}

sl::Url_w_SSH_Auth Url_w_SSH_Auth::get() const
{
    sl::Url_w_SSH_Auth auth(Url::get());
    auth.mHostKeyFingerprint = mAuth.mHostKeyFingerprint;
    auth.mServerHostKey = mAuth.mServerHostKey;
    auth.mClientPrivateKey = mAuth.mClientPrivateKey;
    return auth;
}

void Url_w_SSH_Auth::serialize(sl::Message& message) const
{
    Url::serialize(message);
    message.WriteString(mAuth.mHostKeyFingerprint);
    message.WriteString(mAuth.mServerHostKey);
    message.WriteString(mAuth.mClientPrivateKey);
}

void Url_w_SSH_Auth::deserialize(sl::Message& message)
{
    Url::deserialize(message);
    std::string fingerprint, hostKey, privateKey;
    message.ReadString(fingerprint);
    message.ReadString(hostKey);
    message.ReadString(privateKey);
    mAuth.mHostKeyFingerprint = fingerprint;
    mAuth.mServerHostKey = hostKey;
    mAuth.mClientPrivateKey = privateKey;
}

LocalAndServerUrl::LocalAndServerUrl(Url const& local, Url const& remote)
    : mLocal(local)
    , mRemote(remote)
{
}

LocalAndServerUrl::LocalAndServerUrl(sl::Url const& local, sl::Url const& remote)
    : mLocal(local)
    , mRemote(remote)
{
}

std::string LocalAndServerUrl::getType() const
{
    return "LocalAndServerUrl";
}

std::string LocalAndServerUrl::getVersion() const
{
    return "1.0";
}

bool LocalAndServerUrl::equals(LocalAndServerUrl const& other) const
{
    return mLocal.equals(other.mLocal) && mRemote.equals(other.mRemote);
}

bool LocalAndServerUrl::isValidAddress() const
{
    return !mLocal.server().empty() && mLocal.getPortAsInt() > 0 && !mRemote.server().empty()
        && mRemote.getPortAsInt() > 0;
}

void LocalAndServerUrl::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "LocalAndServerUrl");
    message.WriteString(getVersion());
    mLocal.serialize(message);
    mRemote.serialize(message);
}

void LocalAndServerUrl::deserialize(sl::Message& message)
{
    Url local;
    Url remote;
    {
        sl::Message::ReadComplexType record(message);
        std::string version;
        message.ReadString(version);
        local.deserialize(message);
        remote.deserialize(message);
    }
    mLocal = local;
    mRemote = remote;
}

SplashScreenUrlValue::SplashScreenUrlValue(Url const& url, hx::Point const& size, uint16_t number)
    : mUrl(url)
    , mSize(size)
    , mNumber(number)
{
}

bool SplashScreenUrlValue::equals(SplashScreenUrlValue const& other) const
{
    return mUrl.equals(other.mUrl) && mSize.x == other.mSize.x && mSize.y == other.mSize.y && mNumber == other.mNumber;
}

void SplashScreenUrlValue::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "SplashScreenUrlValue");
    mUrl.serialize(message);
    message.WritePoint(mSize);
    message.WriteUnsignedShort(mNumber);
}

void SplashScreenUrlValue::deserialize(sl::Message& message)
{
    Url url;
    hx::Point size;
    unsigned short number = 0;
    {
        sl::Message::ReadComplexType record(message);
        url.deserialize(message);
        message.ReadPoint(size);
        message.ReadUnsignedShort(number);
    }
    mUrl = url;
    mSize = size;
    mNumber = number;
}

} // namespace application::dm
