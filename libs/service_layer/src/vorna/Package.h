// The parts of an update description: vorna::Item is one file of a package (where it lies here,
// where it lies in the repository on the server, which versions are acceptable, the macros of the
// description), vorna::Package one package with its items, its main item (the first), the
// arguments the main item starts with, and the packages it depends on.
// Reference counted; built and read by the update engine's worker thread.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "vorna/ProductInfo.h"
#include "vorna/VersionInfo.h"

#include <map>
#include <string>
#include <vector>

namespace vorna {

class Item : public hx::smart_ptr::Obj {
public:
    static std::string const cOsMacro;
    static std::string const cVersionMacro;
    static std::string const cLocalrepositoryMacro;
    static std::string const cFlavorMacro;
    static std::string const cPackagenameMacro;

    // A new item; an empty local or remote path merges sl_ValueMissing into *error (when given),
    // but the item is made all the same. Empty version texts are the wildcard.
    static SmartPtr<Item> create(hx::ErrorID* error, std::string const& local, std::string const& remote,
        std::string const& minv, std::string const& maxv, std::map<std::string, std::string> const& macros);

    std::string mLocalPath;
    std::string mRemotePath;
    VersionInfo mMinVersion;
    VersionInfo mMaxVersion;
    std::map<std::string, std::string> mMacros;
    // What the description says of the item's archive: its SHA-256 (hex) and its length in bytes,
    // as written there; both empty in descriptions that predate them.
    std::string mSha256;
    std::string mLength;
};

class Package;
using ItemList = hx::smart_ptr::CreatePtrType<std::vector<SmartPtr<Item>>>;
using PackageList = hx::smart_ptr::CreatePtrType<std::vector<SmartPtr<Package>>>;

class Package : public hx::smart_ptr::Obj {
public:
    Package();

    // The own items in order, then, depth first, those of each dependent package; items met twice
    // stay twice.
    SmartPtr<ItemList> resolvePackage() const;

    ProductInfo mProduct;
    SmartPtr<ItemList> mItems;
    SmartPtr<Item> mMainItem;
    std::string mStartParameters;
    SmartPtr<PackageList> mDependentPackages;
};

} // namespace vorna
