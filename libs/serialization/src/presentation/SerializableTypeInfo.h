// The introspection records: remote-object copies of the process-local type descriptions, so that
// the introspection service can send them to diagnostic peers with its object tree.
//   sl::SerializableTypeInfo      one type: its names, traits, annotations and its base's record
//   sl::SerializablePropertyInfo  one property (its type and name), or one remote object (its
//                                 type, its instance name when the record was made)
//   sl::SerializableMethodInfo    one remote method: name, modifier bits, signature record
//   sl::SerializableSignatureInfo one signature: result and argument records, create and static
// Records are made only by the Create functions, which keep one record per description in
// process-wide caches, so records that describe the same thing are shared. A record is filled
// once, inside Create, and never refreshed. The object records are keyed by the object's serial
// number (never by its address, which a later object may reuse) and dropped when the object is
// destroyed. A type record points to its base class's record, never to itself; the method and
// property lists of a type record stay empty, so the records form no cycle a full write would
// follow without end.
//
// Any thread: the caches share one recursive lock, held for a look-up and the whole filling of a
// new record, so no thread sees a record still being filled and nested Create calls (method,
// signature, type; type and its bases) take no second lock. The caches live until process exit.
#pragma once

#include "presentation/IExternizableDecl.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sl {

class MethodInfo;
class SignatureInfo;
class SerializableMethodInfo;
class SerializablePropertyInfo;

class SerializableTypeInfo : public IExternizable {
    SL_REMOTE_REFLECTION(SerializableTypeInfo, IExternizable)

public:
    SerializableTypeInfo();
    ~SerializableTypeInfo() override;

    // The record of the description; null gives the one record of no description.
    static SmartPtr<SerializableTypeInfo> Create(TypeInfo const* type);

    std::string mXmlName;
    std::string mCppName;
    SmartPtr<SerializableTypeInfo> mBaseClass;
    std::vector<SmartPtr<SerializableMethodInfo>> mMethods;
    std::vector<SmartPtr<SerializablePropertyInfo>> mProperties;
    std::map<std::string, std::string> mAnnotations;
    uint32_t mTypeTraits = 0;
    SmartPtr<SerializableTypeInfo> mNestedType;

private:
    void Init(TypeInfo const* type);
    TypeInfo const* mSource = nullptr;
};

class SerializablePropertyInfo : public IExternizable {
    SL_REMOTE_REFLECTION(SerializablePropertyInfo, IExternizable)

public:
    static std::string const cObjectComment;

    SerializablePropertyInfo();
    ~SerializablePropertyInfo() override;

    static SmartPtr<SerializablePropertyInfo> Create(PropertyInfo const* property);
    // The record of a remote object (not null): its type record and its present instance name.
    static SmartPtr<SerializablePropertyInfo> Create(IExternizable const* object);
    // Drops the record of an object that goes; called as every remote object is destroyed.
    static void Forget(IExternizable const* object);
    // How many object records the cache holds.
    static size_t knownObjects();

    SmartPtr<SerializableTypeInfo> mType;
    std::string mName;
    std::string mComment;

private:
    void Init(PropertyInfo const* property);
    PropertyInfo const* mSource = nullptr;
};

class SerializableSignatureInfo : public IExternizable {
    SL_REMOTE_REFLECTION(SerializableSignatureInfo, IExternizable)

public:
    SerializableSignatureInfo();
    ~SerializableSignatureInfo() override;

    static SmartPtr<SerializableSignatureInfo> Create(SignatureInfo const* signature);

    SmartPtr<SerializableTypeInfo> mResult;
    std::vector<SmartPtr<SerializableTypeInfo>> mArguments;
    bool mIsCreate = false;
    bool mIsStatic = false;

private:
    void Init(SignatureInfo const* signature);
    SignatureInfo const* mSource = nullptr;
};

class SerializableMethodInfo : public IExternizable {
    SL_REMOTE_REFLECTION(SerializableMethodInfo, IExternizable)

public:
    SerializableMethodInfo();
    ~SerializableMethodInfo() override;

    static SmartPtr<SerializableMethodInfo> Create(MethodInfo const* method);

    std::string mFuncName;
    std::string mComment;
    SmartPtr<SerializableSignatureInfo> mSignature;
    int32_t mAttributes = 0;

private:
    void Init(MethodInfo const* method);
    MethodInfo const* mSource = nullptr;
};

} // namespace sl
