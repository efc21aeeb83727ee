#include "network/ProxySettings.h"

#include "encrypt.h"
#include "presentation/Message.h"

namespace service {

namespace {

// One seed per login text; only the scrambler needs them.
constexpr int32_t cUserSeed = 0x7055;
constexpr int32_t cDomainSeed = 0x7044;
constexpr int32_t cPasswordSeed = 0x7050;

void writeScrambled(sl::Message& message, std::string const& text, int32_t seed)
{
    message.WriteString(hx::encrypt(text, seed));
}

void readScrambled(sl::Message& message, std::string& text)
{
    std::string scrambled;
    message.ReadString(scrambled);
    text = hx::decrypt(scrambled);
}

} // namespace

// The same text as sl::ProxyProperty::cDefaultUserAgent, written out: statics of two units have no
// order of initialisation.
std::string const ProxySettings::Behaviour::cDefaultAgent
    = "Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR 3.0.4506.2152; "
      ".NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0";

void ProxySettings::Addr::serialize(sl::Message& message) const
{
    message.WriteString(mHost);
    message.WriteUnsignedShort(mPort);
}

void ProxySettings::Addr::deserialize(sl::Message& message)
{
    message.ReadString(mHost);
    unsigned short port = 0;
    message.ReadUnsignedShort(port);
    mPort = port;
}

void ProxySettings::Login::serialize(sl::Message& message) const
{
    writeScrambled(message, mUser, cUserSeed);
    writeScrambled(message, mDomain, cDomainSeed);
    writeScrambled(message, mPassword, cPasswordSeed);
}

void ProxySettings::Login::deserialize(sl::Message& message)
{
    readScrambled(message, mUser);
    readScrambled(message, mDomain);
    readScrambled(message, mPassword);
}

void ProxySettings::Behaviour::serialize(sl::Message& message) const
{
    message.WriteString(mUserAgent);
    message.WriteBool(mOffroad);
    message.WriteBool(mAuthNeedsDomain);
}

void ProxySettings::Behaviour::deserialize(sl::Message& message)
{
    message.ReadString(mUserAgent);
    message.ReadBool(mOffroad);
    message.ReadBool(mAuthNeedsDomain);
}

void ProxySettings::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "ProxySettings");
    mAddr.serialize(message);
    mLogin.serialize(message);
    mBehaviour.serialize(message);
    message.WriteBool(mAutodetect);
}

sl::ISerializable* ProxySettings::deserialize(sl::Message& message)
{
    sl::Message::ReadComplexType record(message);
    mAddr.deserialize(message);
    mLogin.deserialize(message);
    mBehaviour.deserialize(message);
    message.ReadBool(mAutodetect);
    return this;
}

bool ProxySettings::operator==(ProxySettings const& other) const
{
    return mAddr == other.mAddr && mLogin == other.mLogin && mBehaviour == other.mBehaviour
        && mAutodetect == other.mAutodetect;
}

} // namespace service
