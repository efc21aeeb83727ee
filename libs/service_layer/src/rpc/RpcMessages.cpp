#include "rpc/RpcMessages.h"

#include "presentation/JsonMessage.h"
#include "presentation/JsonText.h"
#include "presentation/JsonTextSpans.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <stdexcept>

namespace service::middleware {

namespace {

sl::JsonValue callId(std::string const& idHome, uint32_t seq)
{
    sl::JsonValue id = sl::JsonValue::array();
    id.push_back(sl::JsonValue(idHome));
    id.push_back(sl::JsonValue(seq));
    return id;
}

// A reply or request: its head, then the array text as it stands (compacted, never read into values
// and written again: a number keeps every digit), then the call id; null when the text is no JSON
// array. Written straight into the one string that goes out, with room left for the line feed.
std::shared_ptr<std::string> withArray(std::string_view member, std::string const* method, std::string const& arrayText,
    std::string const& idHome, uint32_t seq)
{
    if (!isJsonArrayText(arrayText))
        return nullptr;
    auto text = std::make_shared<std::string>();
    text->reserve(arrayText.size() + idHome.size() + (method ? method->size() : 0) + 48);
    *text += '{';
    if (method) {
        *text += "\"method\":";
        sl::appendJsonString(*text, *method);
        *text += ',';
    }
    *text += '"';
    *text += member;
    *text += "\":";
    sl::appendCompactText(*text, arrayText);
    *text += ",\"id\":[";
    sl::appendJsonString(*text, idHome);
    *text += ',';
    *text += std::to_string(seq);
    *text += "]}";
    return text;
}

// The member's array as its bytes stand in the text; raises as the reader does on a member that is
// missing or no array.
std::string arrayMemberText(sl::JsonMessage& message, std::string_view text, char const* name)
{
    std::string_view value;
    if (!message.hasRdValue(name) || !sl::findMemberText(text, name, value))
        throw std::out_of_range(std::string("no member \"") + name + "\"");
    message.StartReadVariantArrayFromObj(name);
    message.StopReadVariantArrayFromObj();
    return std::string(value);
}

std::string errorName(hx::ErrorID error)
{
    std::ostringstream name;
    name << error;
    return name.str();
}

} // namespace

void readCallId(sl::JsonMessage& message, std::string& idHome, uint32_t& seq)
{
    message.StartReadVariantArrayFromObj("id");
    message.ReadString(idHome);
    message.ReadUnsignedInt(seq);
    message.StopReadVariantArrayFromObj();
}

bool isJsonArrayText(std::string const& text)
{
    sl::JsonKind kind;
    return sl::readsAsJson(text, kind) && kind == sl::JSON_ARRAY;
}

RpcMsg::~RpcMsg() = default;

std::shared_ptr<std::string> RpcMsg::asCompactJson() const
{
    std::string const method = addr.addr();
    return withArray("params", &method, params, idHome, seq);
}

void RpcMsg::fromJson(sl::JsonMessage& message, std::string_view text)
{
    readCallId(message, idHome, seq);
    std::string method;
    message.ReadStringFromObj("method", method);
    addr = Addr(method);
    params = arrayMemberText(message, text, "params");
}

RpcSuccessMsg::~RpcSuccessMsg() = default;

std::shared_ptr<std::string> RpcSuccessMsg::asCompactJson() const
{
    return withArray("result", nullptr, value, idHome, seq);
}

void RpcSuccessMsg::fromJson(sl::JsonMessage& message, std::string_view text)
{
    readCallId(message, idHome, seq);
    value = arrayMemberText(message, text, "result");
}

RpcErrorMsg::~RpcErrorMsg() = default;

std::shared_ptr<std::string> RpcErrorMsg::asCompactJson() const
{
    sl::JsonValue error = sl::JsonValue::array();
    error.push_back(sl::JsonValue(static_cast<uint32_t>(value)));
    error.push_back(sl::JsonValue(errorName(value)));
    sl::JsonValue object = sl::JsonValue::object();
    sl::appendMember(object, "error", std::move(error));
    sl::appendMember(object, "id", callId(idHome, seq));
    return std::make_shared<std::string>(sl::writeJsonCompact(object));
}

void RpcErrorMsg::fromJson(sl::JsonMessage& message)
{
    readCallId(message, idHome, seq);
    int code = 0;
    message.StartReadVariantArrayFromObj("error");
    message.ReadSignedInt(code);
    message.StopReadVariantArrayFromObj();
    value = static_cast<hx::ErrorID>(code);
}

SmartPtr<RpcMsg> MsgFactory::createOutgoingRpcMsg(Addr const& addr, std::string const& params)
{
    SmartPtr<RpcMsg> request(new RpcMsg());
    request->addr = addr;
    request->idHome = home;
    request->params = params;
    request->seq = nextSeq++;
    return request;
}

SmartPtr<RpcSuccessMsg> MsgFactory::createRpcSuccessMsg(std::string const& idHome, uint32_t seq)
{
    SmartPtr<RpcSuccessMsg> reply(new RpcSuccessMsg());
    reply->idHome = idHome;
    reply->seq = seq;
    return reply;
}

SmartPtr<RpcErrorMsg> MsgFactory::createRpcFailureMsg(std::string const& idHome, uint32_t seq, hx::ErrorID error)
{
    SmartPtr<RpcErrorMsg> reply(new RpcErrorMsg());
    reply->idHome = idHome;
    reply->seq = seq;
    reply->value = error;
    return reply;
}

} // namespace service::middleware
