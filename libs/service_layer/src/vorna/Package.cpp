#include "vorna/Package.h"

namespace vorna {

std::string const Item::cOsMacro = "$(os)";
std::string const Item::cVersionMacro = "$(version)";
std::string const Item::cLocalrepositoryMacro = "$(localrepository)";
std::string const Item::cFlavorMacro = "$(flavor)";
std::string const Item::cPackagenameMacro = "$(packagename)";

namespace {

VersionInfo boundOf(std::string const& text)
{
    return VersionInfo::createMinVersion(text.empty() ? "*" : text);
}

} // namespace

SmartPtr<Item> Item::create(hx::ErrorID* error, std::string const& local, std::string const& remote,
    std::string const& minv, std::string const& maxv, std::map<std::string, std::string> const& macros)
{
    SmartPtr<Item> item(new Item());
    item->mMacros = macros;
    item->mLocalPath = local;
    item->mRemotePath = remote;
    item->mMinVersion = boundOf(minv);
    item->mMaxVersion = boundOf(maxv);
    hx::merge(error, local.empty() || remote.empty() ? hx::sl_ValueMissing : hx::NoError);
    return item;
}

Package::Package()
    : mItems(new ItemList())
    , mDependentPackages(new PackageList())
{
}

SmartPtr<ItemList> Package::resolvePackage() const
{
    SmartPtr<ItemList> all(new ItemList(*mItems));
    for (SmartPtr<Package> const& dependent : *mDependentPackages) {
        SmartPtr<ItemList> const theirs = dependent->resolvePackage();
        all->insert(all->end(), theirs->begin(), theirs->end());
    }
    return all;
}

} // namespace vorna
