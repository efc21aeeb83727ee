// sl::ObjectRepository: the name-to-object table of one RPC server. Every remote object the server
// holds is entered under its full path; lookups hand an object out only together with a liveness
// hold (hx::smart_ptr::HoldAlive), so a caller never works on an object another thread is already
// tearing down. The table owns no object: removing an entry never deletes one. From construction
// it holds the entry "NULL" without object, which keeps that name from every object.
// Any thread: readers share the read side of the table's reader-writer lock (a virtual base, so a
// class that is also a remote object shares one lock); changes take the write side. find,
// equal_range and insert take no lock: their callers hold it.
#pragma once

#include "ErrorID.h"
#include "Naming.h"
#include "delegate/SmartPtr.h"
#include "threading/ReaderWriterLockable.h"

#include <iosfwd>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sl {

class IExternizable;
class TypeInfo;
struct LifeCycleCfg;

class ObjectRepository : private std::map<std::string, IExternizable*>,
                         public virtual hx::threading::ReaderWriterLockable {
    using Table = std::map<std::string, IExternizable*>;

public:
    ObjectRepository();
    ObjectRepository(ObjectRepository const&) = delete;
    ObjectRepository& operator=(ObjectRepository const&) = delete;
    virtual ~ObjectRepository();

    virtual bool equals(ObjectRepository const& other) const;

    // Registration, removal and renaming are virtual: a repository that also shows its objects
    // (the introspector) follows each change.
    // Enters the object under its path; false for a name a live object holds, or one that stays
    // blocked (a dying object's entry, "NULL") through 100 tries 1 ms apart.
    virtual bool assignObject(IExternizable* object);
    IExternizable* getIExternizableInstance(hx::smart_ptr::HoldAlive& hold, std::string const& name) const;
    IExternizable* getIExternizableInstance_wo_IntegrityCheck(std::string const& name) const;
    // The object removed, kept alive by `hold`; null when nothing was removed.
    virtual IExternizable* removeObject(hx::smart_ptr::HoldAlive& hold, std::string const& name);
    // Moves the entry stored under oldName; false when the new name is taken or the old one is
    // not there.
    virtual bool renameObject(std::string const& oldName, std::string const& newName, IExternizable const* object);
    IExternizable* createIExternizableInstance(hx::smart_ptr::HoldAlive& hold, std::string const& name,
        TypeInfo const* type, BehaviourTraitsConstants behaviour, bool autoLifeCycle, LifeCycleCfg const& config,
        hx::ErrorID& error);
    void getInstanceOfType(hx::smart_ptr::HoldAlive& hold, std::string const& xmlType, int index) const;
    void getInstanceOfType(std::vector<hx::smart_ptr::HoldAlive>& holds, std::string const& xmlType) const;
    void getObjects(std::set<std::string>& names) const;
    // Every object forgets that requests of it went to `channel`: its connector went, and a later
    // one given the same id answers nothing asked of it.
    void forgetRequestChannel(int channel) const;
    void getObjects(std::set<std::string>& names, std::string const& xmlType) const;
    std::string const& getXmlTypeOfObject(std::string const& name) const;
    bool check_integrity() const { return true; }

    bool empty() const;
    size_t sizeLocked() const;

    using Table::equal_range;
    using Table::find;
    using Table::insert;
    Table::const_iterator end() const { return Table::end(); }
    Table::iterator end() { return Table::end(); }

    friend std::ostream& operator<<(std::ostream& out, ObjectRepository const& repository);

protected:
    // Whether equals compares the object; every object here.
    virtual bool comparesObject(IExternizable const*) const { return true; }

private:
    static constexpr int cTries = 100;
};

std::ostream& operator<<(std::ostream& out, ObjectRepository const& repository);

} // namespace sl
