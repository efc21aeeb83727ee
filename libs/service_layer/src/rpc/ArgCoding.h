// Positional argument lists of JSON-RPC calls: the params or result text is a JSON array whose
// elements are the values in order, each written and read through its type's description (a string
// as a JSON string, an unsigned number as a number, lists and maps as nested arrays, records as the
// arrays their serialisers write). encodeArgs writes such a text; the decoders read one and call on
// with the values, and answer a text that does not read with an error instead of silence:
//   decodeResult        one-shot call: failure callback with sl_DataContentError
//   decodeNotification  subscription: the reply is dropped (the subscription stays open)
//   decodeParams        incoming call: error reply with hx_WrongParameter
// Each failure is logged once ("could not decode '<text>'"; only the text's length where the
// values may carry a secret). Stateless; any thread, each call with
// a reader of its own.
#pragma once

#include "ErrorID.h"
#include "FullLog.h"
#include "Reflection.h"
#include "presentation/JsonMessage.h"
#include "presentation/LogText.h"

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

namespace service::middleware {

using OnResult = std::function<void(std::string const&)>;
using OnFailure = std::function<void(hx::ErrorID)>;

template <class... V> std::string encodeArgs(V const&... values)
{
    sl::JsonMessage message;
    (sl::RpcProperty<V>::serialize(message, const_cast<V*>(&values)), ...);
    return message.asCompactString();
}

// A value that carries a secret in clear (a password the peer sends): a call whose parameters
// hold one and do not decode is logged without its text.
template <class V> struct CarriesSecret : std::false_type {
};

namespace detail {

void logUndecodable(std::string const& text);
void logUndecodableSecret(size_t length);

// A record's reader makes nothing where no value stands: a missing record is a short list.
template <class V> void requirePresent(V const&)
{
}
template <class U> void requirePresent(SmartPtr<U> const& value)
{
    if (!value)
        throw std::out_of_range("a record is missing");
}

// Reads the values in order from the array text; false (logged) when it does not read.
template <class... V> bool readArgs(std::string const& text, std::tuple<V...>& values, bool secret = false)
{
    try {
        sl::JsonMessage message;
        message.reset(text);
        std::apply(
            // A default capture: with no values the reader goes unused.
            [&](V&... value) { ((sl::RpcProperty<V>::deserialize(&value, message), requirePresent(value)), ...); },
            values);
        return true;
    } catch (std::exception const&) {
        if (secret)
            logUndecodableSecret(text.size());
        else
            logUndecodable(text);
        return false;
    }
}

} // namespace detail

// With `carriesSecret` the reply may hold a secret (another process's stored record): one that
// does not decode is logged without its text; so in decodeNotification.
template <class... V, class F> OnResult decodeResult(F onValues, OnFailure onFailure, bool carriesSecret = false)
{
    return [onValues = std::move(onValues), onFailure = std::move(onFailure), carriesSecret](std::string const& text) {
        std::tuple<std::decay_t<V>...> values;
        if (!detail::readArgs(text, values, carriesSecret)) {
            if (onFailure)
                onFailure(hx::sl_DataContentError);
            return;
        }
        std::apply(onValues, values);
    };
}

template <class... V, class F> OnResult decodeNotification(F onValues, bool carriesSecret = false)
{
    return [onValues = std::move(onValues), carriesSecret](std::string const& text) {
        std::tuple<std::decay_t<V>...> values;
        if (detail::readArgs(text, values, carriesSecret))
            std::apply(onValues, values);
    };
}

// `handler` is called with the caller's home, the values and the two reply callbacks. With
// `carriesSecret` the call's parameters hold a secret whatever their types (a password as a plain
// string): one that does not decode is logged without its text.
template <class... V, class F>
std::function<void(std::string const&, std::string const&, OnResult const&, OnFailure const&)> decodeParams(
    F handler, bool carriesSecret = false)
{
    bool const secret = carriesSecret || (CarriesSecret<std::decay_t<V>>::value || ...);
    return [handler = std::move(handler), secret](std::string const& caller, std::string const& params,
               OnResult const& onResult, OnFailure const& onFailure) {
        std::tuple<std::decay_t<V>...> values;
        if (!detail::readArgs(params, values, secret)) {
            onFailure(hx::hx_WrongParameter);
            return;
        }
        std::apply([&](auto const&... value) { handler(caller, value..., onResult, onFailure); }, values);
    };
}

} // namespace service::middleware
