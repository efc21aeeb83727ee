// vorna::ProductInfo: the description of a product of the component platform (application name,
// OS, flavour, demand, where its update description lies), from which the folders of the local
// component repository are built. An empty field is "not given" and matches anything in equals.
// The repository's root is the machine's folder for a process running as root and the user's
// data folder otherwise, each followed by "tavolux Software AG/vorna/".
// A plain value; the repository functions touch the disk and may run on any thread.
#pragma once

#include "ErrorID.h"
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"

#include <string>

namespace vorna {

class VornaStartModeConfig;

// One component of a product: its kind, where it comes from, and its version.
struct ComponentInfo {
    COMPONENT mComponent = unknown;
    std::string mLocation;
    std::string mFurther;
    VersionInfo mVersion;
};

class ProductInfo {
public:
    ProductInfo() = default;
    explicit ProductInfo(VornaStartModeConfig const& config);
    ProductInfo(std::string const& company, std::string const& product, FLAVOUR flavour, std::string const& updateInfo);
    ProductInfo(std::string const& applicationName, FLAVOUR flavour, DEMAND demand, std::string const& updateInfo);
    ProductInfo(std::string const& applicationName, FLAVOUR flavour, std::string const& updateInfo);

    void init(VornaStartModeConfig const& config);
    // Release flavour, demand undefined.
    void init(std::string const& applicationName, std::string const& updateInfo);
    void init(std::string const& applicationName, DEMAND demand, std::string const& updateInfo);
    // OS := this system's name, flavour and demand by name; name and location as given.
    void init(std::string const& applicationName, FLAVOUR flavour, DEMAND demand, std::string const& updateInfo);

    void setDemand(DEMAND demand);
    void setDemand(std::string const& text) { mDemand = text; }
    void setFlavour(std::string const& text) { mFlavour = text; }
    void setOs(std::string const& text) { mOs = text; }
    void setApplicationName(std::string const& text) { mApplicationName = text; }

    // Each non-empty argument replaces its field.
    void merge(std::string const& name, std::string const& os, std::string const& flavour);
    // Every pair of field and argument is equal or has an empty side.
    bool equals(std::string const& name, std::string const& os, std::string const& flavour) const;
    bool equals(
        std::string const& name, std::string const& os, std::string const& flavour, std::string const& demand) const;

    std::string const& getApplicationName() const { return mApplicationName; }
    std::string const& getOs() const { return mOs; }
    std::string const& getFlavour() const { return mFlavour; }
    std::string const& getDemand() const { return mDemand; }
    std::string const& getUpdateInfo() const { return mUpdateInfo; }

    static std::string createApplicationName(std::string const& company, std::string const& product);
    static FLAVOUR currentFlavour();

    // The repository folder of this process (machine or user), and the two storage folders.
    static std::string getRepositoryRoot();
    static std::string getGlobalRoot();
    static std::string getUserRoot();
    static std::string getRepositoryLocationWoVersion(std::string const& applicationName, std::string const& flavour,
        ComponentInfo const& component, std::string const& root);
    // The folder of the component of this product, with its version unless it is the log folder.
    std::string getRepositoryLocation(ComponentInfo const& component) const;
    // Removes the whole repository below both storage folders; the first error wins.
    static hx::ErrorID clearRepository();
    // Removes the artifacts of the product, every flavour, below both roots; the first error wins.
    static hx::ErrorID clearRepository(ProductInfo const& product);

private:
    std::string mApplicationName;
    std::string mOs;
    std::string mFlavour;
    std::string mDemand;
    std::string mUpdateInfo;
};

// Assigns `value` when the target is given and the value is not empty.
void ccSet(std::string* target, std::string const& value);

// Copies `source` into `targetDir` (with `fileName`, or its own name): hx_FileDoesNotExists
// without a source file, sl_ObjectExists when the target is the same file, else the error of the
// failing step unless the copy exists afterwards. `copied` receives the path of the copy.
hx::ErrorID tryCopyArtefakt(std::string const& targetDir, std::string const& source, std::string* copied);
hx::ErrorID tryCopyArtefakt(
    std::string const& targetDir, std::string const& source, std::string const& fileName, std::string* copied);
hx::ErrorID tryCopyArtefaktIntoRepository(
    ProductInfo const& product, ComponentInfo const& component, std::string const& source, std::string* copied);
hx::ErrorID tryCopyArtefaktIntoRepository(ProductInfo const& product, ComponentInfo const& component,
    std::string const& source, std::string const& fileName, std::string* copied);
// The running program copied into the repository (product "core"), or its own path when that fails.
std::string getProcessPathFromWithinRepository();

} // namespace vorna
