// sl::SerializableObjectInfo: one node of the object tree that the introspection service
// publishes. A node describes one remote object as it was when the node was built (its property
// record: type and instance name) and holds one child node per object that object owned, keyed by
// the object's name. The root node describes nothing; its children are the server's top-level
// objects. Each node is itself a remote object: AddInstance, RemoveInstance and RenameInstance
// change its children and pass the same change on to the node's subscribers.
//
// A node takes no lock for its children: its owner (the introspector) changes and walks the tree
// under its own locks. Building a node reads the described object and its children through their
// own locks, so it is done before that tree lock is taken. A node never keeps the object it
// describes alive; "UpdateFooStatistik" and "UpdateXmlContent" are accepted and change nothing.
#pragma once

#include "presentation/IExternizableDecl.h"
#include "presentation/SerializableTypeInfo.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace sl {

class SerializableObjectInfo : public IExternizable {
    SL_REMOTE_REFLECTION(SerializableObjectInfo, IExternizable)

public:
    using Children = std::map<std::string, SmartPtr<SerializableObjectInfo>>;
    using FooStatistic = std::map<std::string, std::vector<uint32_t>>;

    static inline uint32_t const cInCalls = 0;
    static inline uint32_t const cInXmlSize = 1;
    static inline uint32_t const cInBinarySize = 2;
    static inline uint32_t const cOutCalls = 3;
    static inline uint32_t const cOutXmlSize = 4;
    static inline uint32_t const cOutBinarySize = 5;

    SerializableObjectInfo();
    // The node of `object` and, beneath it, of everything it owns; a default node for null.
    explicit SerializableObjectInfo(IExternizable* object);
    ~SerializableObjectInfo() override;

    // Builds the node of an object outside any server, then registers it under its own name: it
    // becomes an owned child of the thread's current object (and an object of the thread's server).
    static SmartPtr<SerializableObjectInfo> Create(IExternizable* object);

    // An existing entry of the name stays; the call is passed on in every case.
    void AddInstance(std::string const& name, SmartPtr<SerializableObjectInfo> node);
    void RemoveInstance(std::string const& name);
    // Moves the entry to the new name, replacing one there; the call is passed on in every case.
    void RenameInstance(std::string const& oldName, std::string const& newName);
    // The same changes without passing them on, for an owner that sends only once its locks are
    // released. A node taken out is handed back, so that it, too, goes after those locks.
    void addChild(std::string const& name, SmartPtr<SerializableObjectInfo> const& node);
    SmartPtr<SerializableObjectInfo> removeChild(std::string const& name);
    SmartPtr<SerializableObjectInfo> renameChild(std::string const& oldName, std::string const& newName);
    void UpdateFooStatistik(FooStatistic const& statistics);
    void UpdateXmlContent(std::string const& text);

    // The node listed under the name: this node's children first, then each child's subtree in
    // key order, depth first; empty when there is none.
    SmartPtr<SerializableObjectInfo> Find(std::string const& name) const;
    // Visits the subtree; changes and sends nothing.
    void SendUpdate() const;
    void Clear();

    SmartPtr<SerializablePropertyInfo> mTypeDescr;
    Children mChilds;
    FooStatistic mFooStatistic;
};

} // namespace sl
