// Reads an update description as the update engine does with what the repository sends: every
// package of any kind, resolved with its dependencies, and the paths of its items expanded.
// Oracles: resolution ends (cycles and deep chains are refused, not followed); expanded paths stay
// within the expansion cap; looking a package up by its plain name gives a package or an error
// (an earlier one of that name may be refused).
#include "mem/MemoryAtomList.h"
#include "update/ParseUpdateInfo.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    hx::mem::MemoryAtomList bytes;
    bytes.push_back(data, uint32_t(size));
    SmartPtr<service::ParseUpdateInfo> info(new service::ParseUpdateInfo(bytes));
    vorna::VersionRange const any { vorna::VersionInfo("*"), vorna::VersionInfo("*") };
    hx::ErrorID error = hx::NoError;
    for (SmartPtr<vorna::Package> const& package :
        info->findPackages(vorna::osDontCare, vorna::dontCare, vorna::roleDontCare, any, &error)) {
        SmartPtr<vorna::ItemList> const items = package->resolvePackage();
        for (SmartPtr<vorna::Item> const& item : *items) {
            for (std::string const* path : { &item->mLocalPath, &item->mRemotePath }) {
                std::string const expanded = service::ParseUpdateInfo::replaceMacros(*path, item->mMacros);
                if (expanded.size() > std::max(path->size(), service::ParseUpdateInfo::cMaxExpandedLength) * 2)
                    std::abort();
            }
        }
        std::string const& name = package->mProduct.getApplicationName();
        if (name.find_first_of("*?") != std::string::npos)
            continue;
        vorna::ProductInfo product(name, vorna::dontCare, "");
        product.setOs("");
        hx::ErrorID again = hx::NoError;
        if (!info->findPackage(&again, product) && again == hx::NoError)
            std::abort();
    }
    vorna::ComponentInfo component;
    info->getComponentInfo(&component, service::ParseUpdateInfo::beginPackage(info->document()));
    return 0;
}
