/*
 * Maps each path to a raw object pointer behind a reader-writer lock and hands objects out by
 * name, by type or as lists of names. An entry can therefore still name an object whose
 * destruction has begun. getIExternizableInstance tries to take a hold while the lock keeps the
 * entry in place, and entering or creating an object waits, with the lock released, for a blocking
 * entry to go. Rename, removal and creation each check and change the table under one write lock.
 */
#include "presentation/ObjectRepository.h"

#include "FullLog.h"
#include "presentation/CppTypeInfo.h"
#include "presentation/IExternizableDecl.h"
#include "presentation/ObjectCfg.h"

#include <chrono>
#include <ostream>
#include <thread>
#include <vector>

namespace sl {

namespace {

std::string const& xmlTypeOf(IExternizable const* object)
{
    static std::string const unknown = "unknown";
    TypeInfo const* type = object->getTypeInfo();
    return type ? type->mXmlName : unknown;
}

void pause()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

} // namespace

ObjectRepository::ObjectRepository()
{
    hx::threading::ScopedWriteLock lock(this);
    Table::emplace(cNullObjectName, nullptr);
}

ObjectRepository::~ObjectRepository()
{
    {
        // Taking the read side and letting it go waits until a writer still inside has left; the
        // clear after it runs without the lock.
        hx::threading::ScopedReadLock pass(this);
    }
    Table::clear();
}

// The constructor's "NULL" entry counts: a new repository is not empty and has size 1, and it
// stays non-empty until that entry is removed as well.
bool ObjectRepository::empty() const
{
    hx::threading::ScopedReadLock lock(this);
    return Table::empty();
}

size_t ObjectRepository::sizeLocked() const
{
    hx::threading::ScopedReadLock lock(this);
    return Table::size();
}

bool ObjectRepository::assignObject(IExternizable* object)
{
    if (!object)
        return false;
    std::string const path = object->getUrpPath();
    // The lookup answers null for a free name, for "NULL" and for an object that can no longer be
    // held. emplace tells them apart: it succeeds on the free name and fails on the other two,
    // which leads to another try.
    for (int attempt = 0; attempt < cTries; ++attempt) {
        hx::smart_ptr::HoldAlive hold;
        if (getIExternizableInstance(hold, path))
            return false;
        bool inserted;
        {
            hx::threading::ScopedWriteLock lock(this);
            inserted = Table::emplace(path, object).second;
        }
        if (inserted)
            return true;
        pause();
    }
    return false;
}

IExternizable* ObjectRepository::getIExternizableInstance(hx::smart_ptr::HoldAlive& hold, std::string const& name) const
{
    hx::threading::ScopedReadLock lock(this);
    auto entry = Table::find(name);
    if (entry == Table::end() || !entry->second)
        return nullptr;
    // The hold is taken while the read lock keeps the entry from being erased; an object that can
    // no longer be held is reported like a missing one.
    hold.set(entry->second);
    return hold ? entry->second : nullptr;
}

IExternizable* ObjectRepository::getIExternizableInstance_wo_IntegrityCheck(std::string const& name) const
{
    hx::threading::ScopedReadLock lock(this);
    auto entry = Table::find(name);
    return entry == Table::end() ? nullptr : entry->second;
}

IExternizable* ObjectRepository::removeObject(hx::smart_ptr::HoldAlive& hold, std::string const& name)
{
    hx::threading::ScopedWriteLock lock(this);
    auto entry = Table::find(name);
    if (entry == Table::end())
        return nullptr;
    // The caller uses the removed object after the lock is gone, hence the hold. If the hold
    // fails, the object is already dying: its entry stays and the caller gets null.
    if (entry->second) {
        hold.set(entry->second);
        if (hold) {
            IExternizable* object = entry->second;
            Table::erase(entry);
            return object;
        }
    }
    // The entry without object is erased although the result is null: RPC_Server::ShutDown waits
    // for an empty table, which this entry would prevent.
    if (name == cNullObjectName)
        Table::erase(entry);
    return nullptr;
}

bool ObjectRepository::renameObject(std::string const& oldName, std::string const& newName, IExternizable const*)
{
    hx::threading::ScopedWriteLock lock(this);
    auto old = Table::find(oldName);
    // A rename from a name that is not there would enter the new name without object.
    if (old == Table::end())
        return false;
    // The new entry goes in before the old one leaves, so a taken name, including newName equal to
    // oldName, changes nothing. std::map keeps `old` valid across the insertion.
    if (!Table::emplace(newName, old->second).second)
        return false;
    Table::erase(old);
    return true;
}

// Returns the live object of that name or makes one. A null result with sl_UnknownType means no
// type was given, with sl_PureVirtualType that the type made no object, and with NoError that the
// name stayed blocked through all tries.
IExternizable* ObjectRepository::createIExternizableInstance(hx::smart_ptr::HoldAlive& hold, std::string const& name,
    TypeInfo const* type, BehaviourTraitsConstants behaviour, bool autoLifeCycle, LifeCycleCfg const& config,
    hx::ErrorID& error)
{
    error = hx::NoError;
    for (int attempt = 0; attempt < cTries; ++attempt) {
        hx::smart_ptr::HoldAlive found;
        if (IExternizable* live = getIExternizableInstance(found, name)) {
            hold.set(live);
            return live;
        }
        IExternizable* result = nullptr;
        {
            hx::threading::ScopedWriteLock lock(this);
            // Looked up again, as another thread may have entered the name since the lookup above.
            // The object is made under the same lock, so two threads cannot both create it.
            if (Table::find(name) != Table::end()) {
                // fall through to the pause below, without the lock
            } else {
                if (!type) {
                    error = hx::sl_UnknownType;
                } else {
                    result = type->CreateIEx(name, behaviour, autoLifeCycle, config);
                    if (!result)
                        error = hx::sl_PureVirtualType;
                    else
                        Table::emplace(name, result);
                }
                hold.set(result);
                return result;
            }
        }
        pause();
    }
    HX_LOG(LogError) << "problem inserting obj '" << name << "' of type " << (type ? type->mXmlName : std::string())
                     << std::endl;
    return nullptr;
}

void ObjectRepository::getInstanceOfType(hx::smart_ptr::HoldAlive& hold, std::string const& xmlType, int index) const
{
    hx::threading::ScopedReadLock lock(this);
    int count = 0;
    for (auto const& [name, object] : static_cast<Table const&>(*this)) {
        if (!object || xmlTypeOf(object) != xmlType)
            continue;
        // Counts matches in name order from 0: with matches "a" and "b", index 1 passes "a" and
        // holds "b". A negative index or one past the last match leaves `hold` as it came.
        if (count++ == index) {
            hold.set(object);
            return;
        }
    }
}

void ObjectRepository::forgetRequestChannel(int channel) const
{
    // A hold may outlive the object's last owner; letting it go then destroys the object, which
    // takes itself out of this table: the holds end only after the lock.
    std::vector<hx::smart_ptr::HoldAlive> holds;
    hx::threading::ScopedReadLock lock(this);
    holds.reserve(Table::size());
    for (auto const& [name, object] : static_cast<Table const&>(*this)) {
        holds.emplace_back(object);
        if (holds.back())
            object->mRequestChannels.remove(channel);
    }
}

void ObjectRepository::getInstanceOfType(std::vector<hx::smart_ptr::HoldAlive>& holds, std::string const& xmlType) const
{
    hx::threading::ScopedReadLock lock(this);
    holds.clear();
    for (auto const& [name, object] : static_cast<Table const&>(*this)) {
        if (object && xmlTypeOf(object) == xmlType)
            holds.emplace_back(object);
    }
}

void ObjectRepository::getObjects(std::set<std::string>& names) const
{
    hx::threading::ScopedReadLock lock(this);
    names.clear();
    for (auto const& entry : static_cast<Table const&>(*this))
        names.insert(entry.first);
}

void ObjectRepository::getObjects(std::set<std::string>& names, std::string const& xmlType) const
{
    hx::threading::ScopedReadLock lock(this);
    names.clear();
    for (auto const& [name, object] : static_cast<Table const&>(*this)) {
        // Asks the type for its base classes, where getInstanceOfType compares only the object's
        // own type name.
        TypeInfo const* type = object ? object->getTypeInfo() : nullptr;
        if (type && type->hasBaseClass(xmlType))
            names.insert(name);
    }
}

std::string const& ObjectRepository::getXmlTypeOfObject(std::string const& name) const
{
    static std::string const unknownObject = "unknown object";
    hx::threading::ScopedReadLock lock(this);
    auto entry = Table::find(name);
    // The "NULL" entry has no object to ask.
    if (entry == Table::end() || !entry->second)
        return unknownObject;
    return xmlTypeOf(entry->second);
}

bool ObjectRepository::equals(ObjectRepository const& other) const
{
    Table const& mine = *this;
    Table const& theirs = other;
    if (mine.size() != theirs.size())
        return false;
    // Both maps are sorted by name and walked in step, so objects are paired by position; the
    // equal sizes checked above keep b in range.
    for (auto a = mine.begin(), b = theirs.begin(); a != mine.end(); ++a, ++b) {
        if (!a->second || !comparesObject(a->second))
            continue;
        // No object on the other side at this position: they differ.
        if (!b->second || !a->second->ISerializable::equals(*b->second))
            return false;
    }
    return true;
}

std::ostream& operator<<(std::ostream& out, ObjectRepository const& repository)
{
    hx::threading::ScopedReadLock lock(&repository);
    ObjectRepository::Table const& table = repository;
    // The count includes the "NULL" entry: one registered object prints "with 2 objects". Objects
    // that have a root object are counted but not printed here.
    out << hx::tab << "ObjectRepository @0x" << std::hex << reinterpret_cast<uintptr_t>(&repository) << std::dec
        << " with " << table.size() << " objects:" << std::endl;
    out << hx::tab
        << "NAME <--> TYPE , ( connected by: count (client mask), connected to: count (client mask), synchronized "
           "with: count (client mask) "
        << std::endl;
    for (auto const& [name, object] : table) {
        if (!object)
            out << hx::tab << cNullObjectName << " <--> "
                << "The NullObject" << std::endl;
        else if (!object->getRootObj())
            out << *object;
    }
    return out;
}

} // namespace sl
