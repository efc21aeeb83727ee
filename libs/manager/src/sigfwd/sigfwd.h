// sigfwd: lets any Qt signal call an arbitrary callable (a bound member function of a plain
// class, a function with bound values, a std::function). Each connection creates a small hidden
// forwarder as a Qt child of the emitting object; Qt connects the signal to it and it passes the
// signal's arguments on. The forwarder lives and dies with the emitter; nothing disconnects it
// earlier. With Qt::AutoConnection the callable runs on the emitter's thread. An exception out
// of the callable is dropped so that Qt's dispatch goes on.
//
//   sigfwd::connectx<void(QString const&)>(lineEdit, SIGNAL(textChanged(QString)), callable);
#pragma once

#include <QMetaObject>
#include <QObject>

#include <cstddef>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <utility>

namespace sigfwd {

enum result {
    success = 0,
    incompatible = -1, // the signal's and the callable's parameter lists do not match
    no_such_signal = -2,
};

class connection {
public:
    connection(QObject* forwarder, result code)
        : mForwarder(forwarder)
        , mCode(code)
    {
    }
    explicit operator bool() const { return mCode == success; }
    QObject* forwarder() const { return mForwarder; }
    result code() const { return mCode; }

private:
    QObject* mForwarder;
    result mCode;
};

namespace impl {

// The demangled name of the type ("QString", "QNetworkReply*"); empty when it cannot be demangled.
std::string std_rtti_type_name(std::type_info const& type);
// The registered name of the type, else its demangled name.
std::string type_name(std::type_info const& type);
// Registering belongs to start-up: it is not synchronised.
void register_type_name(std::type_info const& type, std::string const& name);

class signal_forwarder : public QObject {
public:
    explicit signal_forwarder(QObject* parent);
    signal_forwarder(signal_forwarder const&) = delete;
    signal_forwarder& operator=(signal_forwarder const&) = delete;

    result connect(QObject* emitter, char const* signal, char const* slot, Qt::ConnectionType type, bool check);
    int qt_metacall(QMetaObject::Call call, int id, void** arguments) override;

protected:
    // The signal's argument pointers, without the return-value slot.
    virtual void forward(void** arguments) = 0;
};

template <class Signature, class Callable> class signal_forwarder_impl;

template <class... A, class Callable> class signal_forwarder_impl<void(A...), Callable> : public signal_forwarder {
public:
    signal_forwarder_impl(Callable const& callable, QObject* parent)
        : signal_forwarder(parent)
        , mCallable(callable)
    {
    }

protected:
    void forward(void** arguments) override { call(arguments, std::index_sequence_for<A...>()); }

private:
    template <size_t... I> void call(void** arguments, std::index_sequence<I...>)
    {
        mCallable(*static_cast<std::remove_cvref_t<A>*>(arguments[I])...);
    }

    Callable mCallable;
};

template <class... A> std::string slot_signature()
{
    std::string signature = "f(";
    bool first = true;
    ((signature += (first ? "" : ","), signature += type_name(typeid(std::remove_cvref_t<A>)), first = false), ...);
    return signature + ")";
}

template <class Signature> struct Signature_traits;
template <class... A> struct Signature_traits<void(A...)> {
    static std::string slot() { return slot_signature<A...>(); }
};

} // namespace impl

// `signal` is the text of Qt's SIGNAL macro.
template <class Signature, class Callable>
connection connectx(QObject* emitter, char const* signal, Callable const& callable,
    Qt::ConnectionType type = Qt::AutoConnection, bool check = true)
{
    std::string slot = impl::Signature_traits<Signature>::slot();
    auto* forwarder = new impl::signal_forwarder_impl<Signature, Callable>(callable, emitter);
    result code = forwarder->connect(emitter, signal, slot.c_str(), type, check);
    if (code != success) {
        delete forwarder;
        return connection(nullptr, code);
    }
    return connection(forwarder, success);
}

} // namespace sigfwd
