#include "rpc/Addr.h"

#include "str_utils.h"

namespace service::middleware {

namespace {

// Order matters: each character is trimmed in turn, not the set at once.
std::string const cTrimSet = std::string("/ \n\r\a\t");

} // namespace

Addr::Addr(std::string const& text)
{
    setAddr(text);
}

Addr::Addr(std::string const& homeText, std::string const& memberMethodText)
    : home(trim(homeText))
{
    setObjAndFoo(memberMethodText);
}

Addr::Addr(std::string const& homeText, std::string const& objectText, std::string const& methodText)
    : home(trim(homeText))
    , object(trim(objectText))
    , method(trim(methodText))
{
}

void Addr::setAddr(std::string const& text)
{
    size_t slash = text.find('/');
    if (slash == std::string::npos) {
        setObjAndFoo(text);
        return;
    }
    home = trim(text.substr(0, slash));
    setObjAndFoo(text.substr(slash + 1));
}

void Addr::setObjAndFoo(std::string const& text)
{
    size_t colons = text.find("::");
    if (colons == std::string::npos) {
        object = trim(text);
        return;
    }
    object = trim(text.substr(0, colons));
    method = trim(text.substr(colons + 2));
}

std::string Addr::trim(std::string const& text)
{
    return std::str_trim(text, cTrimSet);
}

std::string Addr::memberMethod() const
{
    return method.empty() ? object : object + "::" + method;
}

std::string Addr::addr() const
{
    return home + "/" + memberMethod();
}

} // namespace service::middleware
