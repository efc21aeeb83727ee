// application::dm::Identity: the name of a domain object, its type name, "~" and its object name
// ("Inquiry~42"); a local singleton is named by its bare type name ("Configuration"). It is the
// key under which the repositories cache objects and the server's key-value store keeps them, so
// it is a plain string that compares and orders byte by byte.
//
// Typed identities say in a signature which kind of object they name; each builds its text from
// an object name with its fixed type name. IdentitiesBase is the sequence of identities that the
// batch operations of the repositories take.
//
// A value: no thread rule of its own.
#pragma once

#include <deque>
#include <string>

namespace sl {
class Message;
}

namespace application::dm {

class Identity : public std::string {
public:
    Identity() = default;
    // A complete identity text (or a bare singleton name), taken as it is.
    explicit Identity(std::string const& text)
        : std::string(text)
    {
    }
    // `name` when it is already complete (holds a "~" after a non-empty type part), whatever
    // `type` says; otherwise createIdentifier(type, name).
    Identity(std::string const& type, std::string const& name);

    // type + "~" + name; empty when the name is empty.
    static std::string createIdentifier(std::string const& type, std::string const& name);

    // The text before the first "~"; empty without one.
    std::string type() const;
    // The text after the first "~"; the whole text without one.
    std::string name() const;
    // At most one "~".
    bool hasValidFormat() const;
    bool hasTypeAndName() const;

    // A complex value "Identity" holding the text as one string.
    void serialize(sl::Message& message) const;
    void deserialize(sl::Message& message);
};

// An identity whose type part is fixed by the class.
template <char const* Type> class TypedIdentity : public Identity {
public:
    TypedIdentity() = default;
    explicit TypedIdentity(std::string const& name)
        : Identity(Type, name)
    {
    }
};

inline constexpr char cChatType[] = "Chat";
inline constexpr char cCompanyAccountType[] = "CompanyAccount";
inline constexpr char cCompanyAccountNameType[] = "CompanyAccountName";
inline constexpr char cComputerType[] = "Computer";
inline constexpr char cInquiryType[] = "Inquiry";
inline constexpr char cSessionType[] = "Session";
inline constexpr char cSessionNameType[] = "SessionName";
inline constexpr char cTaxameterType[] = "Taxameter";

class CompanyAccountIdentity : public TypedIdentity<cCompanyAccountType> {
public:
    using TypedIdentity::TypedIdentity;
    explicit CompanyAccountIdentity(char const* name)
        : TypedIdentity(std::string(name))
    {
    }
};
// The identity of a user object; the kinds add nothing but the type they name in a signature.
class UserIdentity : public Identity {
public:
    using Identity::Identity;
    static std::string getType() { return "UserIdentity"; }
    static std::string getVersion() { return "1.0"; }
};
class LoggedOnUserIdentity : public UserIdentity {
public:
    using UserIdentity::UserIdentity;
    explicit LoggedOnUserIdentity(UserIdentity const& identity)
        : UserIdentity(identity)
    {
    }
};
class ConsoleUserIdentity : public UserIdentity {
public:
    using UserIdentity::UserIdentity;
    explicit ConsoleUserIdentity(UserIdentity const& identity)
        : UserIdentity(identity)
    {
    }
};
// The published resource of a user's login session.
class WindowsSessionResourceIdentity : public Identity {
public:
    using Identity::Identity;
};

using ChatIdentity = TypedIdentity<cChatType>;
using CompanyAccountNameIdentity = TypedIdentity<cCompanyAccountNameType>;
using ComputerIdentity = TypedIdentity<cComputerType>;
using InquiryIdentity = TypedIdentity<cInquiryType>;
using SessionIdentity = TypedIdentity<cSessionType>;
using SessionNameIdentity = TypedIdentity<cSessionNameType>;
// A meter's address: its owner's home, "/" and its identity.
using TaxameterIdentity = TypedIdentity<cTaxameterType>;

// Identities appended at the back, in the order the caller gives them.
template <class T = Identity> class IdentitiesBase {
public:
    void add(T const& identity) { mIdentities.push_back(identity); }
    std::deque<T> const& identities() const { return mIdentities; }

private:
    std::deque<T> mIdentities;
};

} // namespace application::dm
