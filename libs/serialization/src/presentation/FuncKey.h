// sl::FuncKey: the identity of one member function, by which a remote call names its method.
// It keeps the member-function pointer and its type; two keys are equal when their types are the
// same and the pointers compare equal with the language's own ==, never by their bytes (pointers
// to virtual functions of unrelated classes can share a representation). Plain value, any thread.
#pragma once

#include <cstring>
#include <type_traits>
#include <typeinfo>

namespace sl {

class FuncKey {
public:
    // 16 bytes hold a member-function pointer on the platforms we build for.
    static constexpr size_t cSize = 16;

    FuncKey() = default;

    template <class F> static FuncKey of(F function)
    {
        static_assert(std::is_member_function_pointer_v<F>, "a method is named by its member-function pointer");
        static_assert(sizeof(F) <= cSize, "member-function pointer larger than the key");
        FuncKey key;
        key.mType = &typeid(F);
        key.mEqual = &equal<F>;
        std::memcpy(key.mBytes, &function, sizeof function);
        return key;
    }

    // The pointer back, when the key holds one of type F; null otherwise.
    template <class F> F as() const
    {
        if (!mType || *mType != typeid(F))
            return nullptr;
        F function;
        std::memcpy(&function, mBytes, sizeof function);
        return function;
    }

    bool empty() const { return mType == nullptr; }

    bool operator==(FuncKey const& other) const
    {
        return mType && other.mType && *mType == *other.mType && mEqual(mBytes, other.mBytes);
    }

private:
    template <class F> static bool equal(unsigned char const* a, unsigned char const* b)
    {
        F first;
        F second;
        std::memcpy(&first, a, sizeof first);
        std::memcpy(&second, b, sizeof second);
        return first == second;
    }

    std::type_info const* mType = nullptr;
    bool (*mEqual)(unsigned char const*, unsigned char const*) = nullptr;
    alignas(void*) unsigned char mBytes[cSize] = {};
};

} // namespace sl
