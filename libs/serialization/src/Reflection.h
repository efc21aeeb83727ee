// The property templates: sl::RpcProperty<T, Flags> binds a native type to its description and to
// the functions that write and read a value of it through a message, for every kind of type used
// as a reflected property, a method argument or a nested type (built-in values, enums, sequences,
// sets, maps, pairs, reflected classes, serialisable classes without own description, raw and
// smart pointers; anything else writes nothing and logs). Flags (0, 256 const member, 512 static
// member, 768 both) are added to the description's traits. sl::RpcCall<F> is the method record of
// one member-function type. The class registration macros give a reflected class its description.
//
// Descriptions are made once under the type lock (TypeCreation.h); the write and read functions
// keep no state and may run on many threads at once, each with its own message.
//
// A reflected class declares SL_REFLECTION(Class, Base) (SL_VALUE_REFLECTION for value classes)
// and defines `void Class::reflectionSetup(sl::TypeInfo* type)` registering its roles,
// annotations, methods (SL_METHOD), properties (SL_PROPERTY, SL_STATIC_PROPERTY) and named string
// constants, in declaration order. Reflected classes derive from their reflected base by single,
// non-virtual inheritance: property offsets count from the object's start.
#pragma once

#include "ClassVersion.h"
#include "FullLog.h"
#include "Naming.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"
#include "mem/MemoryAtomList.h"
#include "presentation/ArgCoder.h"
#include "presentation/ClassRegistration.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/IProperty.h"
#include "presentation/Message.h"
#include "presentation/ObjectCfg.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeCreation.h"
#include "presentation/TypeRepository.h"
#include "threading/ReaderWriterLockable.h"
#include "time/DateTime.h"

#include <atomic>
#include <bit>
#include <cstddef>
#include <ctime>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

namespace sl {

// Native and XML names of the built-in value types, with their message operations.
template <class T> struct TypeName {
    static constexpr bool cBuiltIn = false;
};

#define SL_BUILTIN_TYPE(Type, Native, Xml, Traits, Write, Read)                                                        \
    template <> struct TypeName<Type> {                                                                                \
        static constexpr bool cBuiltIn = true;                                                                         \
        static constexpr char const* cNativeName = Native;                                                             \
        static constexpr char const* cXmlName = Xml;                                                                   \
        static constexpr uint32_t cTraits = Traits;                                                                    \
        static void write(Message& message, Type const& value) { message.Write(value); }                               \
        static void read(Message& message, Type& value) { message.Read(value); }                                       \
    };

SL_BUILTIN_TYPE(bool, "bool", "xs:boolean", 1, WriteBool, ReadBool)
SL_BUILTIN_TYPE(short, "signed short", "xs:int", 1, WriteSignedShort, ReadSignedShort)
SL_BUILTIN_TYPE(unsigned short, "unsigned short", "xs:int", 1, WriteUnsignedShort, ReadUnsignedShort)
SL_BUILTIN_TYPE(int, "signed int", "xs:int", 1, WriteSignedInt, ReadSignedInt)
SL_BUILTIN_TYPE(unsigned int, "unsigned int", "xs:int", 1, WriteUnsignedInt, ReadUnsignedInt)
SL_BUILTIN_TYPE(long, "ACE_INT64", "xs:long", 1, WriteSignedLong, ReadSignedLong)
SL_BUILTIN_TYPE(unsigned long, "ACE_UINT64", "xs:long", 1, WriteUnsignedLong, ReadUnsignedLong)
SL_BUILTIN_TYPE(float, "float", "xs:float", 1, WriteFloat, ReadFloat)
SL_BUILTIN_TYPE(double, "double", "xs:double", 1, WriteDouble, ReadDouble)
SL_BUILTIN_TYPE(std::string, "std::string", "xs:string", 1, WriteString, ReadString)
SL_BUILTIN_TYPE(hx::mem::MemoryAtomList, "hx::mem::MemoryAtomList", "sl:byteArray", 1, WriteBinary, ReadBinary)
SL_BUILTIN_TYPE(hx::time::DateTime, "hx::time::DateTime", "xs:dateTime", 1, WriteDateTime, ReadDateTime)
SL_BUILTIN_TYPE(tm, "tm", "xs:dateTime", 1, WriteDateTime, ReadDateTime)
SL_BUILTIN_TYPE(hx::Point, "hx::Point", "sl:Point", 0, WritePoint, ReadPoint)
SL_BUILTIN_TYPE(hx::Rect, "hx::Rect", "sl:Rect", 0, WriteRect, ReadRect)
SL_BUILTIN_TYPE(hx::Region, "hx::Region", "sl:Region", 0, WriteRegion, ReadRegion)

#undef SL_BUILTIN_TYPE

namespace reflection {

template <class T> struct Sequence : std::false_type {
};
template <class E, class A> struct Sequence<std::vector<E, A>> : std::true_type {
    using Element = E;
    static constexpr char const* cName = "vector";
};
template <class E, class A> struct Sequence<std::list<E, A>> : std::true_type {
    using Element = E;
    static constexpr char const* cName = "list";
};
template <class E, class A> struct Sequence<std::deque<E, A>> : std::true_type {
    using Element = E;
    static constexpr char const* cName = "deque";
};

template <class T> struct Set : std::false_type {
};
template <class E, class C, class A> struct Set<std::set<E, C, A>> : std::true_type {
    using Element = E;
    static constexpr char const* cName = "set";
};

template <class T> struct Map : std::false_type {
};
template <class K, class V, class C, class A> struct Map<std::map<K, V, C, A>> : std::true_type {
    using Key = K;
    using Value = V;
    static constexpr char const* cName = "map";
};
template <class K, class V, class C, class A> struct Map<std::multimap<K, V, C, A>> : std::true_type {
    using Key = K;
    using Value = V;
    static constexpr char const* cName = "multimap";
};

template <class T> struct Pair : std::false_type {
};
template <class A, class B> struct Pair<std::pair<A, B>> : std::true_type {
    using First = A;
    using Second = B;
};

template <class T> struct Smart : std::false_type {
};
template <class U> struct Smart<SmartPtr<U>> : std::true_type {
    using Pointee = U;
};

// A class with its own description declares itself through SL_REFLECTION.
template <class T, class = void> struct Reflected : std::false_type {
};
template <class T>
struct Reflected<T, std::void_t<typename T::SlReflectedClass>>
    : std::bool_constant<std::is_same_v<typename T::SlReflectedClass, T>> {
};

enum class Kind { BuiltIn, Enum, Void, Sequence, Set, Map, Pair, Class, AnonymousClass, Pointer, SmartPointer, Other };

template <class T> constexpr Kind kindOf()
{
    if constexpr (std::is_void_v<T>)
        return Kind::Void;
    else if constexpr (TypeName<T>::cBuiltIn)
        return Kind::BuiltIn;
    else if constexpr (std::is_enum_v<T>)
        return Kind::Enum;
    else if constexpr (Sequence<T>::value)
        return Kind::Sequence;
    else if constexpr (Set<T>::value)
        return Kind::Set;
    else if constexpr (Map<T>::value)
        return Kind::Map;
    else if constexpr (Pair<T>::value)
        return Kind::Pair;
    else if constexpr (std::is_pointer_v<T>)
        return Kind::Pointer;
    else if constexpr (Smart<T>::value)
        return Kind::SmartPointer;
    else if constexpr (Reflected<T>::value)
        return Kind::Class;
    else if constexpr (std::is_base_of_v<ISerializable, T>)
        return Kind::AnonymousClass;
    else
        return Kind::Other;
}

void logUnknownSerialize();
void logUnknownDeserialize();
void logNoStorage(TypeInfo const* pointee);

// Reading a value that has nowhere to go: the value is passed over.
void skipValue(Message& message);

} // namespace reflection

template <class T, uint32_t Flags = 0> class RpcProperty {
public:
    using Value = std::remove_cv_t<T>;
    static constexpr reflection::Kind cKind = reflection::kindOf<Value>();

    static inline std::atomic<TypeInfo const*> gThisTypePtr { nullptr };

    static TypeInfo const* getStaticTypeInfo();
    static void serialize(Message& message, void* value);
    static void* deserialize(void* value, Message& message);

private:
    static TypeInfo const* make(TypeInfo const* first, TypeInfo const* second, char const* scope, char const* typeName,
        char const* xmlName, char const* argument, uint32_t traits)
    {
        return createStaticTypeInfo(
            gThisTypePtr, first, second, scope, typeName, xmlName, argument, traits, &serialize, &deserialize);
    }

    // The element of a container or the pointee, written from or read into its own storage. The
    // calls go to the element's functions directly (they are its description's write and read
    // functions), so a description still being set up is never asked for them.
    template <class E> static void writeElement(Message& message, E const& element)
    {
        RpcProperty<E>::serialize(message, const_cast<E*>(&element));
    }
    template <class E> static E readElement(Message& message)
    {
        E element {};
        RpcProperty<E>::deserialize(&element, message);
        return element;
    }

    // The object a pointer is read as; nothing (the pointer stays) when no value is there.
    template <class U> static std::optional<U*> readPointee(Message& message);
};

template <class T, uint32_t Flags> TypeInfo const* RpcProperty<T, Flags>::getStaticTypeInfo()
{
    using namespace reflection;
    if (TypeInfo const* known = gThisTypePtr.load(std::memory_order_acquire))
        return known;
    if constexpr (cKind == Kind::BuiltIn) {
        return make(nullptr, nullptr, nullptr, TypeName<Value>::cNativeName, TypeName<Value>::cXmlName, nullptr,
            TypeName<Value>::cTraits | Flags);
    } else if constexpr (cKind == Kind::Enum) {
        return make(
            nullptr, nullptr, nullptr, "enum", "xs:int", nullptr, TypeInfo::IS_ENUM | TypeInfo::IS_INTRINSINC | Flags);
    } else if constexpr (cKind == Kind::Void) {
        return make(nullptr, nullptr, nullptr, "void", "xs:void", nullptr, TypeInfo::IS_VOID);
    } else if constexpr (cKind == Kind::Sequence) {
        TypeInfo const* element = RpcProperty<typename Sequence<Value>::Element>::getStaticTypeInfo();
        return make(element, nullptr, "std", "%s<%cpp0>", "sl:array[%xml0]", Sequence<Value>::cName,
            TypeInfo::IS_ARRAY | Flags);
    } else if constexpr (cKind == Kind::Set) {
        TypeInfo const* element = RpcProperty<typename Set<Value>::Element>::getStaticTypeInfo();
        return make(element, nullptr, "std", "%s<%cpp0>", "sl:array[%xml0]", Set<Value>::cName,
            TypeInfo::IS_SORTED_ARRAY | Flags);
    } else if constexpr (cKind == Kind::Map) {
        TypeInfo const* key = RpcProperty<typename Map<Value>::Key>::getStaticTypeInfo();
        TypeInfo const* value = RpcProperty<typename Map<Value>::Value>::getStaticTypeInfo();
        return make(key, value, "std", "%s<%cpp0,%cpp1>", "sl:dict[%xml0,%xml1]", Map<Value>::cName,
            TypeInfo::IS_ASSOCIATED_ARRAY | Flags);
    } else if constexpr (cKind == Kind::Pair) {
        TypeInfo const* first = RpcProperty<typename Pair<Value>::First>::getStaticTypeInfo();
        TypeInfo const* second = RpcProperty<typename Pair<Value>::Second>::getStaticTypeInfo();
        return make(first, second, "std", "pair<%cpp0,%cpp1>", "sl:pair[%xml0,%xml1]", nullptr,
            TypeInfo::cPairTrait | TypeInfo::IS_CLASS);
    } else if constexpr (cKind == Kind::Class) {
        TypeInfo const* classType = Value::getStaticTypeInfo();
        auto fill = [classType]() -> TypeInfo const* {
            auto* type = const_cast<TypeInfo*>(classType);
            if (!type->mSerialize)
                type->mSerialize = &serialize;
            if (!type->mDeserialize)
                type->mDeserialize = &deserialize;
            return type;
        };
        // Still being set up on this thread (the class refers to itself): filled, not published.
        if (!Value::gTypeInfoSlot.load(std::memory_order_acquire))
            return fill();
        return createTypeRecord(gThisTypePtr, fill);
    } else if constexpr (cKind == Kind::AnonymousClass) {
        return make(nullptr, nullptr, nullptr, "anonymous", "anonymous", nullptr, TypeInfo::IS_CLASS | Flags);
    } else if constexpr (cKind == Kind::Pointer) {
        using Pointee = std::remove_pointer_t<Value>;
        constexpr uint32_t pointeeFlags = std::is_const_v<Pointee> ? uint32_t(TypeInfo::IS_CONST) : 0u;
        TypeInfo const* pointee = RpcProperty<std::remove_cv_t<Pointee>, pointeeFlags>::getStaticTypeInfo();
        return make(pointee, nullptr, nullptr, "%cpp0*", "%xml0", nullptr, TypeInfo::IS_POINTER | Flags);
    } else if constexpr (cKind == Kind::SmartPointer) {
        TypeInfo const* pointee = RpcProperty<typename Smart<Value>::Pointee>::getStaticTypeInfo();
        return make(pointee, nullptr, "hx::smart_ptr", "SmartPtr<%cpp0>", "%xml0", nullptr, TypeInfo::IS_SMART_POINTER);
    } else {
        return make(nullptr, nullptr, nullptr, "unknown", "unknown", nullptr, TypeInfo::IS_UNKNOWN);
    }
}

template <class T, uint32_t Flags> void RpcProperty<T, Flags>::serialize(Message& message, void* value)
{
    using namespace reflection;
    if constexpr (cKind == Kind::BuiltIn) {
        TypeName<Value>::write(message, *static_cast<Value const*>(value));
    } else if constexpr (cKind == Kind::Enum) {
        message.WriteSignedInt(static_cast<int>(*static_cast<Value const*>(value)));
    } else if constexpr (cKind == Kind::Sequence || cKind == Kind::Set) {
        using Element = typename std::conditional_t<cKind == Kind::Set, Set<Value>, Sequence<Value>>::Element;
        TypeInfo const* element = RpcProperty<Element>::getStaticTypeInfo();
        Message::WriteArray array(
            message, !element->hasTrait(TypeInfo::IS_INTRINSINC), getStaticTypeInfo()->GetXmlName_c_str());
        for (auto&& e : *static_cast<Value const*>(value)) {
            if constexpr (std::is_reference_v<typename Value::const_reference>) {
                writeElement<Element>(message, e);
            } else {
                Element copy = e; // proxies (vector<bool>) have no address
                writeElement<Element>(message, copy);
            }
        }
    } else if constexpr (cKind == Kind::Map) {
        Message::WriteArray array(message, true, getStaticTypeInfo()->GetXmlName_c_str());
        for (auto const& [key, mapped] : *static_cast<Value const*>(value)) {
            Message::WritePair pair(message);
            writeElement<typename Map<Value>::Key>(message, key);
            writeElement<typename Map<Value>::Value>(message, mapped);
        }
    } else if constexpr (cKind == Kind::Pair) {
        auto const& pair = *static_cast<Value const*>(value);
        Message::WriteComplexType complex(message, getStaticTypeInfo()->GetXmlName_c_str());
        Message::WritePair brackets(message);
        writeElement<typename Pair<Value>::First>(message, pair.first);
        writeElement<typename Pair<Value>::Second>(message, pair.second);
    } else if constexpr (cKind == Kind::Class || cKind == Kind::AnonymousClass) {
        if (value) {
            static_cast<Value const*>(value)->serialize(message);
        } else {
            Message::WriteReference reference(
                message, getStaticTypeInfo()->GetXmlName_c_str(), cNullObjectName.c_str());
        }
    } else if constexpr (cKind == Kind::Pointer || cKind == Kind::SmartPointer) {
        if constexpr (cKind == Kind::Pointer) {
            using Pointee = std::remove_pointer_t<Value>;
            constexpr uint32_t pointeeFlags = std::is_const_v<Pointee> ? uint32_t(TypeInfo::IS_CONST) : 0u;
            void* pointee = const_cast<void*>(static_cast<void const*>(*static_cast<Value const*>(value)));
            RpcProperty<std::remove_cv_t<Pointee>, pointeeFlags>::serialize(message, pointee);
        } else {
            RpcProperty<typename Smart<Value>::Pointee>::serialize(message, static_cast<Value const*>(value)->get());
        }
    } else if constexpr (cKind == Kind::Void) {
        (void)message;
        (void)value;
    } else {
        (void)message;
        (void)value;
        logUnknownSerialize();
    }
}

template <class T, uint32_t Flags>
template <class U>
std::optional<U*> RpcProperty<T, Flags>::readPointee(Message& message)
{
    using namespace reflection;
    // Without a value nothing is made: an object read from nothing would read its own pointers
    // from nothing again, without end.
    if (!message.HasValueToRead())
        return std::nullopt;
    Message::TryReadReference reference(message);
    TypeInfo const* pointeeType = RpcProperty<U>::getStaticTypeInfo();
    constexpr bool remote = std::is_base_of_v<IExternizable, U>;
    if (!reference.mName.empty()) {
        if constexpr (remote) {
            hx::smart_ptr::HoldAlive hold;
            return dynamic_cast<U*>(GetObjectPtr(hold, reference.mName));
        }
        return nullptr;
    }
    std::string typeName = message.ReadTypeName();
    U* made = nullptr;
    if constexpr (remote) {
        if (TypeRepository* repository = message.getTypeRepository().get()) {
            ISerializable* created = repository->ContextAwareCreate(typeName);
            made = dynamic_cast<U*>(created);
            if (created && !made)
                SmartPtr<ISerializable> release(created); // made for another type: released at once
        }
    }
    if constexpr (std::is_default_constructible_v<U> && !std::is_abstract_v<U>) {
        if (!made)
            made = new U();
    }
    if (!made) {
        logNoStorage(pointeeType);
        skipValue(message);
        return nullptr;
    }
    auto release = [made] {
        if constexpr (std::is_base_of_v<hx::smart_ptr::Obj, U>)
            SmartPtr<U> last(made);
        else
            delete made;
    };
    void* read = nullptr;
    try {
        read = RpcProperty<U>::deserialize(made, message);
    } catch (...) {
        // A value that does not read (from a peer) leaves nothing behind.
        release();
        throw;
    }
    if (read != made)
        release();
    return static_cast<U*>(read);
}

template <class T, uint32_t Flags> void* RpcProperty<T, Flags>::deserialize(void* value, Message& message)
{
    using namespace reflection;
    if constexpr (cKind == Kind::BuiltIn || cKind == Kind::Enum) {
        Value scratch {};
        Value& target = value ? *static_cast<Value*>(value) : scratch;
        if constexpr (cKind == Kind::BuiltIn) {
            TypeName<Value>::read(message, target);
        } else {
            int raw = static_cast<int>(target);
            message.ReadSignedInt(raw);
            target = static_cast<Value>(raw);
        }
        return value;
    } else if constexpr (cKind == Kind::Sequence || cKind == Kind::Set) {
        using Element = typename std::conditional_t<cKind == Kind::Set, Set<Value>, Sequence<Value>>::Element;
        Value scratch;
        Value& target = value ? *static_cast<Value*>(value) : scratch;
        Message::ReadArray array(message);
        target.clear();
        for (int32_t i = 0; i < array.mSize; ++i) {
            if constexpr (cKind == Kind::Set)
                target.insert(readElement<Element>(message));
            else
                target.push_back(readElement<Element>(message));
        }
        return value;
    } else if constexpr (cKind == Kind::Map) {
        Value scratch;
        Value& target = value ? *static_cast<Value*>(value) : scratch;
        Message::ReadArray array(message);
        target.clear();
        for (int32_t i = 0; i < array.mSize; ++i) {
            Message::ReadPair pair(message);
            auto key = readElement<typename Map<Value>::Key>(message);
            auto mapped = readElement<typename Map<Value>::Value>(message);
            target.emplace(std::move(key), std::move(mapped));
        }
        return value;
    } else if constexpr (cKind == Kind::Pair) {
        Value scratch;
        Value& target = value ? *static_cast<Value*>(value) : scratch;
        Message::ReadComplexType complex(message);
        Message::ReadPair pair(message);
        target.first = readElement<typename Pair<Value>::First>(message);
        target.second = readElement<typename Pair<Value>::Second>(message);
        return value;
    } else if constexpr (cKind == Kind::Class || cKind == Kind::AnonymousClass) {
        if (!value) {
            logNoStorage(getStaticTypeInfo());
            skipValue(message);
            return nullptr;
        }
        return dynamic_cast<Value*>(static_cast<Value*>(value)->deserialize(message));
    } else if constexpr (cKind == Kind::Pointer) {
        using Pointee = std::remove_cv_t<std::remove_pointer_t<Value>>;
        std::optional<Pointee*> read = readPointee<Pointee>(message);
        if (read && value)
            *static_cast<Value*>(value) = *read;
        return value;
    } else if constexpr (cKind == Kind::SmartPointer) {
        using Pointee = typename Smart<Value>::Pointee;
        std::optional<Pointee*> read = readPointee<Pointee>(message);
        if (read && value)
            *static_cast<Value*>(value) = *read;
        else if (read && *read)
            SmartPtr<Pointee> release(*read);
        return value;
    } else if constexpr (cKind == Kind::Void) {
        (void)message;
        return value;
    } else {
        (void)message;
        logUnknownDeserialize();
        return value;
    }
}

namespace reflection {

template <class F> struct MemberFunction;
template <class R, class C, class... Args> struct MemberFunction<R (C::*)(Args...)> {
    using Result = R;
    using Class = C;
    using Arguments = std::tuple<std::remove_cvref_t<Args>...>;
};
template <class R, class C, class... Args> struct MemberFunction<R (C::*)(Args...) const> {
    using Result = R;
    using Class = C;
    using Arguments = std::tuple<std::remove_cvref_t<Args>...>;
};

void logWrongTarget(std::string const& method);

} // namespace reflection

// The method record of one member-function type F of a class derived from IExternizable.
template <class F> class RpcCall : public MethodInfo {
public:
    using Traits = reflection::MemberFunction<F>;
    using Class = typename Traits::Class;
    using Arguments = typename Traits::Arguments;
    static constexpr size_t cArgumentCount = std::tuple_size_v<Arguments>;
    static_assert(cArgumentCount <= ArgContainer::cMaxArguments, "at most 10 arguments travel");

    RpcCall(char const* name, int modifier, F function, PriorityLevel priority = PRIORITY_LEVEL_0)
        : MethodInfo(name, modifier, GetSignature(), FuncKey::of(function), priority)
        , mFunction(function)
    {
    }

    // Shared by every method record of this member-function type.
    static SignatureInfo const* GetSignature()
    {
        static SignatureInfo const* const signature = makeSignature(std::make_index_sequence<cArgumentCount>());
        return signature;
    }

    // Default-made arguments, read from the message, then the call; results go nowhere. An
    // argument refused while it was read (an error in the call's record) stops the call: the
    // method never runs on a half-read argument list.
    void Invoke(IExternizable* object, Message& message) const override
    {
        Arguments locals {};
        ArgContainer args = containerOf(locals, std::make_index_sequence<cArgumentCount>());
        GetSignature()->DeserializeArgs(message, args);
        if (SerializationContext::GetCurrentMethod().second.mResult != 0)
            return;
        rawInvoke(object, args);
    }

    void rawInvoke(IExternizable* object, ArgContainer const& args) const override
    {
        auto* target = dynamic_cast<Class*>(object);
        if (!target || args.mCount != cArgumentCount) {
            reflection::logWrongTarget(mName);
            return;
        }
        call(target, args, std::make_index_sequence<cArgumentCount>());
    }

    static inline std::atomic<SignatureInfo const*> gSignature { nullptr };

private:
    template <size_t... I> static SignatureInfo const* makeSignature(std::index_sequence<I...>)
    {
        TypeInfo const* const types[] = { RpcProperty<typename Traits::Result>::getStaticTypeInfo(),
            RpcProperty<std::tuple_element_t<I, Arguments>>::getStaticTypeInfo()... };
        return MethodInfo::GetSignature(gSignature, types, 1 + cArgumentCount, false);
    }

    template <size_t... I> static ArgContainer containerOf(Arguments& locals, std::index_sequence<I...>)
    {
        ArgContainer args;
        ((args.mArgs[I] = &std::get<I>(locals)), ...);
        args.mCount = cArgumentCount;
        return args;
    }

    template <size_t... I> void call(Class* target, ArgContainer const& args, std::index_sequence<I...>) const
    {
        (target->*mFunction)(*static_cast<std::tuple_element_t<I, Arguments>*>(args.mArgs[I])...);
    }

    F mFunction;
};

namespace reflection {

// Byte offset of a data member from the start of its class (the platform's member-pointer form).
template <class C, class M> uint64_t memberOffset(M C::*member)
{
    static_assert(sizeof(member) == sizeof(std::ptrdiff_t), "data-member pointers hold the offset");
    return static_cast<uint64_t>(std::bit_cast<std::ptrdiff_t>(member));
}

template <class C, class M> PropertyInfo* addProperty(TypeInfo* type, char const* name, M C::*member)
{
    constexpr uint32_t flags = std::is_const_v<M> ? uint32_t(TypeInfo::IS_CONST) : 0u;
    return type->CreateAndAddPropertyInfo(
        name, RpcProperty<std::remove_const_t<M>, flags>::getStaticTypeInfo(), memberOffset(member), nullptr);
}

template <class M> PropertyInfo* addStaticProperty(TypeInfo* type, char const* name, M* address)
{
    constexpr uint32_t flags = TypeInfo::IS_STATIC | (std::is_const_v<M> ? uint32_t(TypeInfo::IS_CONST) : 0u);
    return type->CreateAndAddPropertyInfo(name, RpcProperty<std::remove_const_t<M>, flags>::getStaticTypeInfo(),
        reinterpret_cast<uint64_t>(address), nullptr);
}

template <class F> MethodInfo* addMethod(TypeInfo* type, char const* name, F function, int modifier)
{
    auto* method = new RpcCall<F>(name, modifier, function);
    type->AddMethod(method);
    return method;
}

} // namespace reflection

// A build check over the composed kinds; nothing at run time depends on it.
TypeInfo const* test4compile();

} // namespace sl

#define SL_PROPERTY(type, Class, member) ::sl::reflection::addProperty(type, #member, &Class::member)
#define SL_STATIC_PROPERTY(type, Class, member) ::sl::reflection::addStaticProperty(type, #member, &Class::member)
#define SL_METHOD(type, Class, method, modifier) ::sl::reflection::addMethod(type, #method, &Class::method, modifier)
