// Writes values into, and reads them from, both forms of the message interface (JSON and XML), the
// way the stores and peers carry records. Headers only: the includer links the serialization library.
#pragma once

#include "presentation/JsonMessage.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

#include <memory>
#include <string>

namespace hx::test {

// The text that `write(message)` produces in the chosen form.
template <class Write> std::string writtenText(bool xml, Write const& write)
{
    if (xml) {
        sl::XmlMessage message;
        write(message);
        std::string text;
        message.GetBinaryPackage()->mXmlPart.peek(text);
        return text;
    }
    sl::JsonMessage message;
    write(message);
    return message.asCompactString();
}

// A message in the chosen form holding `text`, ready for reading.
inline std::unique_ptr<sl::Message> readerOf(bool xml, std::string const& text)
{
    if (xml) {
        auto message = std::make_unique<sl::XmlMessage>();
        message->Initialize(text.c_str(), hx::mem::MemoryAtomList());
        return message;
    }
    auto message = std::make_unique<sl::JsonMessage>();
    message->reset(text);
    return message;
}

} // namespace hx::test
