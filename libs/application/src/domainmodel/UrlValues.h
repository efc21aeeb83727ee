// The URL values of the domain model, as the settings store and the key-value store keep them:
// - Url: an sl::Url with its serialised form, the complex value "Url" of seven strings (server,
//   path, port text, scheme text, domain, login, passphrase) and the scheme number. Reading sets
//   the scheme through sl::Url::setScheme; the formatted text and the parse result stay untouched.
// - Url_w_SSH_Auth: the gateway's URL with the ssh credentials (fingerprint, host key, client key),
//   written as three strings after the "Url" value.
// - LocalAndServerUrl: a service's address on this machine and its address through the server.
// - SplashScreenUrlValue: a page to show, its window size and a number that travels with it.
// Plain values without locks; one thread at a time. A read that throws (JSON form) leaves the
// value as it was, up to the part it had finished.
#pragma once

#include "graphic/Rect.h"
#include "transport/Url.h"

#include <cstdint>
#include <string>

namespace sl {
class Message;
} // namespace sl

namespace application::dm {

class Url : public sl::Url {
public:
    Url() = default;
    Url(sl::Url const& url)
        : sl::Url(url)
    {
    }
    Url(std::string const& text, std::string const& login, std::string const& passphrase, std::string const& domain)
        : sl::Url(text, login, passphrase, domain)
    {
    }

    sl::Url get() const { return *this; }

    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);
};

class Url_w_SSH_Auth : public Url {
public:
    Url_w_SSH_Auth() = default;
    // All credentials empty.
    explicit Url_w_SSH_Auth(std::string const& text);
    // The URL with all credentials empty.
    explicit Url_w_SSH_Auth(sl::Url const& url)
        : Url(url)
    {
    }
    // No parse: server and port only, with the fingerprint given.
    Url_w_SSH_Auth(std::string const& server, unsigned port, std::string const& fingerprint);
    Url_w_SSH_Auth(
        std::string const& text, std::string const& login, std::string const& passphrase, std::string const& domain);

    // The credentials with this URL.
    sl::Url_w_SSH_Auth get() const;
    std::string const& hostKeyFingerprint() const { return mAuth.mHostKeyFingerprint; }
    void setHostKeyFingerprint(std::string const& fingerprint) { mAuth.mHostKeyFingerprint = fingerprint; }
    // The ssh client's private key, as the key file holds it.
    void setClientPrivateKey(std::string const& key) { mAuth.mClientPrivateKey = key; }
    // The gateway's public host key in known-hosts form, as the host key file holds it.
    void setServerHostKey(std::string const& key) { mAuth.mServerHostKey = key; }

    virtual void serialize(sl::Message& message) const;
    virtual void deserialize(sl::Message& message);

private:
    // Only its three credential strings are used; the URL is the base.
    sl::Url_w_SSH_Auth mAuth;
};

class LocalAndServerUrl {
public:
    LocalAndServerUrl() = default;
    LocalAndServerUrl(Url const& local, Url const& remote);
    LocalAndServerUrl(sl::Url const& local, sl::Url const& remote);

    virtual std::string getType() const;
    virtual std::string getVersion() const;

    Url const& local() const { return mLocal; }
    Url const& remote() const { return mRemote; }

    bool equals(LocalAndServerUrl const& other) const;
    // Both URLs name a server and a port above 0 (the port text's leading digits).
    bool isValidAddress() const;

    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);

private:
    Url mLocal;
    Url mRemote;
};

class SplashScreenUrlValue {
public:
    SplashScreenUrlValue() = default;
    SplashScreenUrlValue(Url const& url, hx::Point const& size, uint16_t number);

    Url const& url() const { return mUrl; }
    // x is the width, y the height.
    hx::Point const& size() const { return mSize; }
    uint16_t number() const { return mNumber; }

    bool equals(SplashScreenUrlValue const& other) const;

    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);

private:
    Url mUrl;
    hx::Point mSize;
    uint16_t mNumber = 0;
};

} // namespace application::dm
