// Reads an update description as the update engine does with what the repository sends: every
// package of any kind, resolved with its dependencies, and the paths of its items expanded.
// Oracles: resolution ends (cycles and deep chains are refused, not followed); expanded paths stay
// within the expansion cap; looking a package up by its plain name gives a package or an error
// (an earlier one of that name may be refused); a local path accepted as inside the repository
// lies below it once "." and ".." are resolved.
#include "io/Path.h"
#include "mem/MemoryAtomList.h"
#include "update/ParseUpdateInfo.h"
#include "update/RepositoryConfinement.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

namespace {

std::string const cFuzzRepository = "/fuzz/repository/";

bool liesBelowRepository(std::string const& path)
{
    std::filesystem::path const relative = std::filesystem::path(path).lexically_normal().lexically_relative(
        std::filesystem::path(cFuzzRepository).lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

} // namespace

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
            std::map<std::string, std::string> macros = item->mMacros;
            macros["$(localrepository)"] = cFuzzRepository;
            std::string const local
                = hx::io::unifyPath(service::ParseUpdateInfo::replaceMacros(item->mLocalPath, macros));
            if (service::isInsideRepository(local, cFuzzRepository) && !liesBelowRepository(local))
                std::abort();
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
