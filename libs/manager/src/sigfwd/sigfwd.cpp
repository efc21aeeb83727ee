#include "sigfwd/sigfwd.h"

#include <cstdlib>
#include <cxxabi.h>
#include <map>
#include <memory>
#include <typeindex>

namespace sigfwd::impl {

namespace {

std::map<std::type_index, std::string>& registeredNames()
{
    static std::map<std::type_index, std::string> names;
    return names;
}

} // namespace

std::string std_rtti_type_name(std::type_info const& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string();
}

std::string type_name(std::type_info const& type)
{
    auto const& names = registeredNames();
    auto found = names.find(std::type_index(type));
    return found != names.end() ? found->second : std_rtti_type_name(type);
}

void register_type_name(std::type_info const& type, std::string const& name)
{
    registeredNames()[std::type_index(type)] = name;
}

signal_forwarder::signal_forwarder(QObject* parent)
    : QObject(parent)
{
}

result signal_forwarder::connect(
    QObject* emitter, char const* signal, char const* slot, Qt::ConnectionType type, bool check)
{
    // The signal text carries Qt's one-character code in front.
    QByteArray signalSignature = QMetaObject::normalizedSignature(signal + 1);
    QByteArray slotSignature = QMetaObject::normalizedSignature(slot);
    if (check && !QMetaObject::checkConnectArgs(signalSignature.constData(), slotSignature.constData())) {
        return incompatible;
    }
    int signalIndex = emitter->metaObject()->indexOfSignal(signalSignature.constData());
    if (signalIndex == -1) {
        return no_such_signal;
    }
    // One past this object's last method: Qt hands every emission to qt_metacall below.
    QMetaObject::connect(emitter, signalIndex, this, metaObject()->methodCount(), type);
    return success;
}

int signal_forwarder::qt_metacall(QMetaObject::Call call, int id, void** arguments)
{
    int remaining = QObject::qt_metacall(call, id, arguments);
    if (remaining == -1 || call != QMetaObject::InvokeMetaMethod) {
        return remaining;
    }
    try {
        forward(arguments + 1);
    } catch (...) {
        // Dropped: Qt's dispatch must go on.
    }
    return -1;
}

} // namespace sigfwd::impl
