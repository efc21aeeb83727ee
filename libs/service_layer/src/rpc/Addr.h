// service::middleware::Addr: the target of a JSON-RPC call: the home (the endpoint that owns the
// target; the server's is "server"), the object inside it ("auth", "kvs") and the method. Its two
// text forms are the member-method text "object::method" (the receiver table's key) and the address
// text "home/object::method" (the request's "method" member). A plain value; any thread.
#pragma once

#include <string>

namespace service::middleware {

class Addr {
public:
    Addr() = default;
    explicit Addr(std::string const& text);
    Addr(std::string const& home, std::string const& memberMethod);
    Addr(std::string const& home, std::string const& object, std::string const& method);

    // "home/object::method"; without a slash the text is a member-method text and the home stays.
    void setAddr(std::string const& text);
    // "object::method"; without "::" the text is the object and the method stays.
    void setObjAndFoo(std::string const& text);
    // Removes slashes, blanks, line ends, BEL and tabs from both ends, one character after the other.
    static std::string trim(std::string const& text);

    std::string memberMethod() const;
    std::string addr() const;

    std::string home;
    std::string object;
    std::string method;
};

} // namespace service::middleware
