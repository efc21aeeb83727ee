// sl::asUrpXml: one value alone in the replication XML form, as a new package: the message text
// (root "Msg", one "Val" element, no command) in mXmlPart and the binary appendix (the bytes of
// every byte array in the value, in writing order) in the package's own buffer. The value writes
// itself as it would as the argument of a remote call, through its property record, so records
// written by hand and reflected ones come out alike. What a store or a file keeps of a value
// record, it keeps in this form.
//
// Any thread: every call writes into a message of its own and leaves the thread's serialization
// context alone.
#pragma once

#include "Reflection.h"
#include "delegate/SmartPtr.h"
#include "presentation/SerialScatterGather.h"
#include "presentation/XmlMessage.h"

namespace sl {

template <class T> SmartPtr<SerialScatterGather> asUrpXml(T const& value)
{
    XmlMessage message;
    RpcProperty<T>::serialize(message, const_cast<T*>(&value));
    return message.GetBinaryPackage();
}

} // namespace sl
