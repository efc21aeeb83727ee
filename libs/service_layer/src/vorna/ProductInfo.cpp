#include "vorna/ProductInfo.h"

#include "io/ModuleVersion.h"
#include "io/Path.h"
#include "threading/LogonSession.h"
#include "vorna/VornaStartModeConfig.h"

#include <cerrno>
#include <filesystem>

namespace vorna {

namespace {

char const* const cRepositoryFolder = "tavolux Software AG/vorna/";

std::string nameOf(auto value)
{
    return hx::toString(value);
}

} // namespace

ProductInfo::ProductInfo(VornaStartModeConfig const& config)
{
    init(config);
}

ProductInfo::ProductInfo(
    std::string const& company, std::string const& product, FLAVOUR flavour, std::string const& updateInfo)
{
    init(createApplicationName(company, product), flavour, undefined, updateInfo);
}

ProductInfo::ProductInfo(
    std::string const& applicationName, FLAVOUR flavour, DEMAND demand, std::string const& updateInfo)
{
    init(applicationName, flavour, demand, updateInfo);
}

ProductInfo::ProductInfo(std::string const& applicationName, FLAVOUR flavour, std::string const& updateInfo)
{
    init(applicationName, flavour, undefined, updateInfo);
}

void ProductInfo::init(VornaStartModeConfig const& config)
{
    init(createApplicationName(config.mCompanyName, config.mProductName), release, undefined, config.mUpdateInfo);
}

void ProductInfo::init(std::string const& applicationName, std::string const& updateInfo)
{
    init(applicationName, release, undefined, updateInfo);
}

void ProductInfo::init(std::string const& applicationName, DEMAND demand, std::string const& updateInfo)
{
    init(applicationName, release, demand, updateInfo);
}

void ProductInfo::init(
    std::string const& applicationName, FLAVOUR flavour, DEMAND demand, std::string const& updateInfo)
{
    mApplicationName = applicationName;
    mOs = nameOf(currentOS());
    mFlavour = nameOf(flavour);
    setDemand(demand);
    mUpdateInfo = updateInfo;
}

void ProductInfo::setDemand(DEMAND demand)
{
    mDemand = nameOf(demand);
}

void ccSet(std::string* target, std::string const& value)
{
    if (target && !value.empty())
        *target = value;
}

void ProductInfo::merge(std::string const& name, std::string const& os, std::string const& flavour)
{
    ccSet(&mApplicationName, name);
    ccSet(&mOs, os);
    ccSet(&mFlavour, flavour);
}

namespace {

bool agrees(std::string const& field, std::string const& argument)
{
    return field.empty() || argument.empty() || field == argument;
}

} // namespace

bool ProductInfo::equals(std::string const& name, std::string const& os, std::string const& flavour) const
{
    return agrees(mApplicationName, name) && agrees(mOs, os) && agrees(mFlavour, flavour);
}

bool ProductInfo::equals(
    std::string const& name, std::string const& os, std::string const& flavour, std::string const& demand) const
{
    return equals(name, os, flavour) && agrees(mDemand, demand);
}

std::string ProductInfo::createApplicationName(std::string const& company, std::string const& product)
{
    return company + "." + product;
}

FLAVOUR ProductInfo::currentFlavour()
{
    return vorna::currentFlavour();
}

std::string ProductInfo::getRepositoryRoot()
{
    return (hx::threading::isElevated() ? getGlobalRoot() : getUserRoot()) + cRepositoryFolder;
}

std::string ProductInfo::getGlobalRoot()
{
    return hx::io::Path::mCommonApplicationStorageDirectory;
}

std::string ProductInfo::getUserRoot()
{
    return hx::io::Path::mLocalApplicationStorageDirectory;
}

std::string ProductInfo::getRepositoryLocationWoVersion(std::string const& applicationName, std::string const& flavour,
    ComponentInfo const& component, std::string const& root)
{
    std::string const kind = nameOf(component.mComponent);
    switch (component.mComponent) {
    case logging:
        return root + "Logs/";
    case vorna_app:
    case flashplayer:
        return root + "Common/" + kind + "/" + flavour + "/";
    default:
        return root + applicationName + "/" + kind + "/" + flavour + "/";
    }
}

std::string ProductInfo::getRepositoryLocation(ComponentInfo const& component) const
{
    std::string location = getRepositoryLocationWoVersion(mApplicationName, mFlavour, component, getRepositoryRoot());
    if (component.mComponent != logging)
        location += component.mVersion.asString() + "/";
    return hx::io::toOSDependent(location);
}

hx::ErrorID ProductInfo::clearRepository()
{
    hx::ErrorID error = hx::NoError;
    hx::merge(&error, hx::io::Remove(getGlobalRoot() + cRepositoryFolder, false, nullptr));
    hx::merge(&error, hx::io::Remove(getUserRoot() + cRepositoryFolder, false, nullptr));
    return error;
}

hx::ErrorID ProductInfo::clearRepository(ProductInfo const& product)
{
    hx::ErrorID error = hx::NoError;
    ComponentInfo artifact;
    artifact.mComponent = artifacts;
    for (std::string const& root : { getRepositoryRoot(), getUserRoot() + cRepositoryFolder }) {
        for (FLAVOUR flavour : { debug, release, dontCare }) {
            errno = 0;
            hx::merge(&error,
                hx::io::Remove(
                    getRepositoryLocationWoVersion(product.mApplicationName, nameOf(flavour), artifact, root), false,
                    nullptr));
        }
    }
    return error;
}

hx::ErrorID tryCopyArtefakt(std::string const& targetDir, std::string const& source, std::string* copied)
{
    return tryCopyArtefakt(targetDir, source, hx::io::splitPath(source).second, copied);
}

hx::ErrorID tryCopyArtefakt(
    std::string const& targetDir, std::string const& source, std::string const& fileName, std::string* copied)
{
    std::error_code ignored;
    if (!std::filesystem::is_regular_file(source, ignored))
        return hx::hx_FileDoesNotExists;
    if (copied)
        *copied = source;
    std::string const target = targetDir + fileName;
    if (hx::io::fileEquals(target, source, hx::io::Path::CMP_SIZE | hx::io::Path::CMP_MODIFICATION_DATE)) {
        if (copied)
            *copied = target;
        return hx::sl_ObjectExists;
    }
    hx::ErrorID error = hx::io::CreatePath(targetDir, false);
    hx::io::allowRdWrAccessByEverybody(targetDir, false);
    hx::merge(&error, hx::io::Path::copyFile(target, source, nullptr, nullptr, hx::io::COPY_MOVE_DEFAULT));
    if (!std::filesystem::is_regular_file(target, ignored))
        return error == hx::NoError ? hx::hx_CouldNotWriteFile : error;
    if (copied)
        *copied = target;
    return hx::NoError;
}

hx::ErrorID tryCopyArtefaktIntoRepository(
    ProductInfo const& product, ComponentInfo const& component, std::string const& source, std::string* copied)
{
    return tryCopyArtefakt(product.getRepositoryLocation(component), source, copied);
}

hx::ErrorID tryCopyArtefaktIntoRepository(ProductInfo const& product, ComponentInfo const& component,
    std::string const& source, std::string const& fileName, std::string* copied)
{
    return tryCopyArtefakt(product.getRepositoryLocation(component), source, fileName, copied);
}

std::string getProcessPathFromWithinRepository()
{
    std::string const& program = hx::io::Path::mProcessPathWithName;
    ComponentInfo component;
    component.mComponent = vorna_app;
    component.mVersion.initMin(hx::io::getModuleVersion(program));
    std::string copied;
    hx::ErrorID const error
        = tryCopyArtefaktIntoRepository(ProductInfo("core", release, ""), component, program, &copied);
    return error == hx::NoError || error == hx::sl_ObjectExists ? copied : program;
}

} // namespace vorna
