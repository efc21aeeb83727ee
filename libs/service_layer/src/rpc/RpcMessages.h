// The three JSON-RPC texts the program exchanges, one compact JSON object each, and the factory
// that numbers outgoing requests:
//   request        {"method":"home/object::method","params":[...],"id":["idHome",seq]}
//   success reply  {"result":[...],"id":["idHome",seq]}
//   error reply    {"error":[code,"name"],"id":["idHome",seq]}
// (idHome, seq) is the call id: the home of the endpoint that sent the request and its number there.
// Members come in this order; every home, address and name is written as a JSON string, so it
// comes out escaped and any length fits. "params" and the result are held as the text of a JSON
// array and travel as they stand, only compacted: never read into values and written again, so a
// number keeps every digit it was given; a record whose array text is not one has no wire text
// (asCompactJson gives null). Reading (fromJson) takes the received text and the message the JSON
// reader has parsed from it ("params" and "result" may stand there empty, parseJsonSkimming: the
// array is cut from the text), and raises the reader's errors on a member that is missing or of
// another kind; the caller catches them. Records are plain values behind counted pointers: built
// on one thread, then only read; any thread.
#pragma once

#include "rpc/Addr.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace sl {
class JsonMessage;
}

namespace service::middleware {

// Reads the member "id" as [idHome, seq]; raises when it is missing or has other kinds.
void readCallId(sl::JsonMessage& message, std::string& idHome, uint32_t& seq);
// Whether the text is one JSON array (what "params" and "result" must be); builds no value.
bool isJsonArrayText(std::string const& text);

class RpcMsg : public hx::smart_ptr::Obj {
public:
    ~RpcMsg() override;

    std::shared_ptr<std::string> asCompactJson() const;
    void fromJson(sl::JsonMessage& message, std::string_view text);

    Addr addr;
    std::string idHome;
    std::string params;
    uint32_t seq = 0;
};

template <class T> class RpcResponse : public hx::smart_ptr::Obj {
public:
    ~RpcResponse() override = default;

    std::string idHome;
    uint32_t seq = 0;
    T value {};
};

class RpcSuccessMsg : public RpcResponse<std::string> {
public:
    ~RpcSuccessMsg() override;

    std::shared_ptr<std::string> asCompactJson() const;
    void fromJson(sl::JsonMessage& message, std::string_view text);
};

class RpcErrorMsg : public RpcResponse<hx::ErrorID> {
public:
    ~RpcErrorMsg() override;

    std::shared_ptr<std::string> asCompactJson() const;
    // The code is read; the name beside it is not.
    void fromJson(sl::JsonMessage& message);
};

// Owned by one endpoint and used on its thread.
class MsgFactory {
public:
    // The next number is taken and counted on, wrapping from 4294967295 to 0.
    SmartPtr<RpcMsg> createOutgoingRpcMsg(Addr const& addr, std::string const& params);
    // With an empty result, filled in when the result is known.
    static SmartPtr<RpcSuccessMsg> createRpcSuccessMsg(std::string const& idHome, uint32_t seq);
    static SmartPtr<RpcErrorMsg> createRpcFailureMsg(std::string const& idHome, uint32_t seq, hx::ErrorID error);

    std::string home;
    uint32_t nextSeq = 0;
};

} // namespace service::middleware
