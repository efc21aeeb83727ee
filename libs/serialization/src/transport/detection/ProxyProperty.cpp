#include "transport/detection/ProxyProperty.h"

#include "FullLog.h"

#include <ostream>

namespace sl {

std::string const ProxyProperty::cDefaultUserAgent
    = "Mozilla/5.0 (compatible; MSIE 10.6; Windows NT 6.1; Trident/5.0; InfoPath.2; SLCC1; .NET CLR 3.0.4506.2152; "
      ".NET CLR 3.5.30729; .NET CLR 2.0.50727) 3gpp-gba UNTRUSTED/1.0";
hx::EnumNameMap const& ProxyProperty::cProxyBehaviour = PROXY_BEHAVIOUR;

namespace {

// A text field of an embedded record, described as a property of the record that holds it.
template <class Holder, class Record>
void addRecordField(TypeInfo* type, char const* name, Record Holder::*record, std::string Record::*field)
{
    type->CreateAndAddPropertyInfo(name, RpcProperty<std::string>::getStaticTypeInfo(),
        reflection::memberOffset(record) + reflection::memberOffset(field), nullptr);
}

void markAsData(TypeInfo* type)
{
    type->SetCustomTrait(ISerializable::C_BEHAVIOUR_TRAIT, cDataBehaviour);
}

} // namespace

std::string ProxyAddress::asString() const
{
    return mProxyAddress + ":" + mProxyPort;
}

ProxyLogin::ProxyLogin(std::string const& login, std::string const& domain, std::string const& password)
    : mLogin(login)
    , mPassword(password)
    , mDomain(domain)
{
}

ProxyLogin::ProxyLogin(char const* login, char const* domain, char const* password)
    : mLogin(login ? login : "")
    , mPassword(password ? password : "")
    , mDomain(domain ? domain : "")
{
}

bool ProxyLogin::equals(ProxyLogin const& other) const
{
    return mLogin == other.mLogin && mPassword == other.mPassword && mDomain == other.mDomain;
}

std::string ProxyLogin::getUserAndDomain() const
{
    return mDomain.empty() ? mLogin : mDomain + "\\" + mLogin;
}

SerializeAbleProxyAddress::SerializeAbleProxyAddress(SerializeAbleProxyAddress const& other)
    : hx::delegate::CallBack()
    , hx::threading::ReaderWriterLockable()
    , ReflectedExternizable()
    , mData(other.mData)
{
}

SerializeAbleProxyAddress& SerializeAbleProxyAddress::operator=(SerializeAbleProxyAddress const& other)
{
    mData = other.mData;
    return *this;
}

SerializeAbleProxyAddress::~SerializeAbleProxyAddress() = default;

TypeInfo const* SerializeAbleProxyAddress::initTypeInfo() const
{
    return reflection::initTypeInfo<SerializeAbleProxyAddress>();
}

void SerializeAbleProxyAddress::reflectionSetup(TypeInfo* type)
{
    markAsData(type);
    addRecordField(type, "mData_mProxyAddress", &SerializeAbleProxyAddress::mData, &ProxyAddress::mProxyAddress);
    addRecordField(type, "mData_mProxyPort", &SerializeAbleProxyAddress::mData, &ProxyAddress::mProxyPort);
}

SerializeAbleProxyLogin::SerializeAbleProxyLogin(ProxyLogin const& login)
    : mData(login)
{
}

SerializeAbleProxyLogin::SerializeAbleProxyLogin(SerializeAbleProxyLogin const& other)
    : hx::delegate::CallBack()
    , hx::threading::ReaderWriterLockable()
    , ReflectedExternizable()
    , mData(other.mData)
{
}

SerializeAbleProxyLogin& SerializeAbleProxyLogin::operator=(SerializeAbleProxyLogin const& other)
{
    mData = other.mData;
    return *this;
}

SerializeAbleProxyLogin::~SerializeAbleProxyLogin() = default;

TypeInfo const* SerializeAbleProxyLogin::initTypeInfo() const
{
    return reflection::initTypeInfo<SerializeAbleProxyLogin>();
}

void SerializeAbleProxyLogin::reflectionSetup(TypeInfo* type)
{
    markAsData(type);
    addRecordField(type, "mData_mLogin", &SerializeAbleProxyLogin::mData, &ProxyLogin::mLogin);
    addRecordField(type, "mData_mPassword", &SerializeAbleProxyLogin::mData, &ProxyLogin::mPassword);
    addRecordField(type, "mData_mDomain", &SerializeAbleProxyLogin::mData, &ProxyLogin::mDomain);
}

ProxyProperty::ProxyProperty()
    : mUserAgent(cDefaultUserAgent)
{
}

ProxyProperty::ProxyProperty(ProxyAddress const& address, ProxyLogin const& login)
    : ProxyProperty()
{
    mAddress.mData = address;
    mLogin.mData = login;
    mBehaviour = !address.mProxyAddress.empty() && !address.mProxyPort.empty() ? HAS_PROXY : UNKNOWN_PROPERTIES;
}

ProxyProperty::ProxyProperty(ProxyProperty const& other)
    : hx::delegate::CallBack()
    , hx::threading::ReaderWriterLockable()
    , ReflectedExternizable()
    , mAddress(other.mAddress)
    , mLogin(other.mLogin)
    , mBehaviour(other.mBehaviour)
    , mAuthType(other.mAuthType)
    , mAuthentificationNeedsDomain(other.mAuthentificationNeedsDomain)
    , mIgnoreSSLServerCert(other.mIgnoreSSLServerCert)
    , mUserAgent(other.mUserAgent)
{
}

ProxyProperty& ProxyProperty::operator=(ProxyProperty const& other)
{
    mAddress = other.mAddress;
    mLogin = other.mLogin;
    mBehaviour = other.mBehaviour;
    mAuthType = other.mAuthType;
    mAuthentificationNeedsDomain = other.mAuthentificationNeedsDomain;
    mIgnoreSSLServerCert = other.mIgnoreSSLServerCert;
    mUserAgent = other.mUserAgent;
    mInfo.clear();
    return *this;
}

ProxyProperty::~ProxyProperty() = default;

TypeInfo const* ProxyProperty::initTypeInfo() const
{
    return reflection::initTypeInfo<ProxyProperty>();
}

void ProxyProperty::reflectionSetup(TypeInfo* type)
{
    markAsData(type);
    SL_PROPERTY(type, ProxyProperty, mLogin);
    SL_PROPERTY(type, ProxyProperty, mAddress);
    SL_PROPERTY(type, ProxyProperty, mUserAgent);
    SL_PROPERTY(type, ProxyProperty, mBehaviour);
    SL_PROPERTY(type, ProxyProperty, mAuthentificationNeedsDomain);
    SL_PROPERTY(type, ProxyProperty, mIgnoreSSLServerCert);
    // The behaviour bits by name, as constants that describe the enumeration and never travel.
    for (auto const& [value, name] : PROXY_BEHAVIOUR)
        reflection::addStaticProperty(type, name.c_str(), &value);
}

bool ProxyProperty::equals(ProxyProperty const& other) const
{
    return ((mBehaviour ^ other.mBehaviour) & UNKNOWN_PROPERTIES) == 0
        && mAddress.mData.mProxyAddress == other.mAddress.mData.mProxyAddress
        && mAddress.mData.mProxyPort == other.mAddress.mData.mProxyPort && mLogin.mData.equals(other.mLogin.mData)
        && mAuthType == other.mAuthType && mAuthentificationNeedsDomain == other.mAuthentificationNeedsDomain
        && mUserAgent == other.mUserAgent;
}

std::ostream& operator<<(std::ostream& out, ProxyProperty const& proxy)
{
    out << hx::tab << " Address     : " << proxy.mAddress.mData.asString() << std::endl;
    out << hx::tab << " Behaviour   : " << proxy.mBehaviour << std::endl;
    out << hx::tab << " Auth        : " << proxy.mAuthType << std::endl;
    out << hx::tab << " AuthNeedDom : " << (proxy.mAuthentificationNeedsDomain ? "1" : "0") << std::endl;
    out << hx::tab << " IgnoreCert  : " << (proxy.mIgnoreSSLServerCert ? "1" : "0") << std::endl;
    out << hx::tab << " User Agent  : " << proxy.mUserAgent << std::endl;
    return out << hx::tab << " Info        : " << proxy.mInfo;
}

} // namespace sl
