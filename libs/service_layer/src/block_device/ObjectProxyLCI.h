// service::block_device::ObjectProxyLCI: what the stream object cache sees of a remote object that
// may share its work with other objects standing for the same data. The cache joins objects of one
// RPC server and type by their hash: the first becomes the master, later ones its slaves; it keeps
// the masters' cached bytes under a limit through the size counter and freeContent.
// The cache calls these on whatever thread registers, unregisters or trims; implementations take
// their own object lock, never the cache's.
#pragma once

#include <cstdint>
#include <string>

namespace hx::threading {
class SaveCounter;
} // namespace hx::threading

namespace sl {
class IExternizable;
} // namespace sl

namespace service::block_device {

class ObjectProxyLCI {
public:
    virtual ~ObjectProxyLCI() = default;

    // Makes this object a slave of `master`, holding the master alive until removeMaster.
    virtual void setMaster(ObjectProxyLCI* master) = 0;
    // Takes over what a new master already knows.
    virtual void syncWith(ObjectProxyLCI const* master) = 0;
    virtual void removeMaster() = 0;
    // The master of a slave, else null.
    virtual ObjectProxyLCI* getMaster() = 0;
    virtual void declareAsMaster() = 0;
    virtual void undeclareAsMaster() = 0;
    virtual void addSlave(ObjectProxyLCI* slave) = 0;
    // Forgets the slave and every request it still waits for.
    virtual void removeSlave(ObjectProxyLCI* slave) = 0;
    // The key under which equal objects share one master; empty: never joins the cache.
    virtual std::string getHash() const = 0;
    virtual bool isMaster() const = 0;
    // The number of slaves.
    virtual unsigned int hasSlaves() const = 0;
    virtual bool isSlave() const = 0;
    // When data last arrived (hx::time::time_ms); the trim frees the oldest first.
    virtual uint64_t getLastAccessMs() const = 0;
    // Bytes of data this object holds.
    virtual uint64_t getInstanceSize() const = 0;
    virtual sl::IExternizable* getIExternizable() = 0;
    // Joins the cache's byte total with the instance size; resetSizeCounter takes it out again.
    virtual void setSizeCounter(hx::threading::SaveCounter* counter) = 0;
    virtual void resetSizeCounter() = 0;
    // Gives back at least `bytes` bytes of held data where it can.
    virtual void freeContent(unsigned int bytes) = 0;
};

} // namespace service::block_device
