#include "update/ParseUpdateInfo.h"

#include "FullLog.h"
#include "basic_service.h"
#include "io/File.h"
#include "mem/MemoryAtomList.h"

#include <algorithm>
#include <cstring>

namespace service {

namespace {

std::string trimmed(char const* text)
{
    std::string value = text == nullptr ? "" : text;
    size_t const first = value.find_first_not_of(" \t\r\n");
    if (first == std::string::npos)
        return {};
    size_t const last = value.find_last_not_of(" \t\r\n");
    return value.substr(first, last - first + 1);
}

xml::Node repositories(xml::Document const& document)
{
    return document.child("updateinfo").child("repositories");
}

bool isElement(xml::Node const& node)
{
    return !node.empty() && node.type() == xml::NODE_ELEMENT;
}

// The product's texts read back: a text that names no value gives the value a description's own
// unreadable text gives, an empty text the "any" value.
vorna::_OS osOf(std::string const& text)
{
    return hx::fromString(text, vorna::osUnknown, vorna::osDontCare);
}

vorna::FLAVOUR flavourOf(std::string const& text)
{
    return hx::fromString(text, static_cast<vorna::FLAVOUR>(3), vorna::dontCare);
}

} // namespace

// Elements on the current resolution path, and how many packages one resolution has resolved.
struct ParseUpdateInfo::Resolution {
    std::vector<void const*> path;
    unsigned resolved = 0;
    bool refused = false;
};

std::string attribute(xml::Node const& node, char const* name)
{
    return trimmed(node.attribute(name).defValue(""));
}

ParseUpdateInfo::ParseUpdateInfo(std::string const& path)
{
    hx::mem::MemoryAtomList data;
    hx::io::File file(path, "rb");
    if (file.isOpen()) {
        long const length = file.Length();
        if (length > 0 && length <= cMaxFileBytes)
            file.Read(data, size_t(length));
        else if (length > cMaxFileBytes)
            HX_LOG(LogError) << "update description '" << path << "' is too large: " << length << " bytes" << std::endl;
    }
    init(data);
}

ParseUpdateInfo::ParseUpdateInfo(hx::mem::MemoryAtomList const& data)
{
    init(data);
}

void ParseUpdateInfo::init(hx::mem::MemoryAtomList const& data)
{
    std::string text;
    data.peek(text);
    size_t const end = std::min(text.find('\0'), text.size());
    mDocument.parse(text.c_str(), end);
}

xml::Node ParseUpdateInfo::beginPackage(xml::Document const& document)
{
    return document.child("updateinfo").child("packages").child("package");
}

SmartPtr<vorna::Package> ParseUpdateInfo::findPackage(hx::ErrorID* error, vorna::ProductInfo const& product)
{
    Resolution resolution;
    return findDependency(error, product, resolution);
}

SmartPtr<vorna::Package> ParseUpdateInfo::findDependency(
    hx::ErrorID* error, vorna::ProductInfo const& product, Resolution& resolution)
{
    vorna::VersionRange const any { vorna::VersionInfo("*"), vorna::VersionInfo("*") };
    xml::Node const node = findPackageNode(error, beginPackage(mDocument), product.getApplicationName(),
        osOf(product.getOs()), flavourOf(product.getFlavour()), vorna::roleDontCare, any);
    if (node.empty())
        return {};
    return resolve(error, node, resolution);
}

std::vector<SmartPtr<vorna::Package>> ParseUpdateInfo::findPackages(vorna::_OS os, vorna::FLAVOUR flavour,
    vorna::COMPONENT_ROLE role, vorna::VersionRange const& range, hx::ErrorID* error)
{
    std::vector<SmartPtr<vorna::Package>> packages;
    xml::Node next = beginPackage(mDocument);
    while (true) {
        xml::Node const found = findPackageNode(nullptr, next, "*", os, flavour, role, range);
        if (found.empty())
            break;
        Resolution resolution;
        SmartPtr<vorna::Package> package = resolve(nullptr, found, resolution);
        if (package)
            packages.push_back(package);
        else if (resolution.refused)
            hx::merge(error, hx::hx_WrongFormat);
        next = found.next("package");
    }
    return packages;
}

xml::Node ParseUpdateInfo::findPackageNode(hx::ErrorID* error, xml::Node start, std::string const& namePattern,
    vorna::_OS os, vorna::FLAVOUR flavour, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range)
{
    for (xml::Node node = start; !node.empty(); node = node.next("package")) {
        if (std::strcmp(node.name(), "package") != 0)
            continue;
        if (!hx::basic_service::EqualsWildcard(attribute(node, "name"), namePattern))
            continue;
        if (os != vorna::osDontCare && hx::fromString(attribute(node, "os"), vorna::osUnknown, vorna::osDontCare) != os)
            continue;
        vorna::FLAVOUR const own
            = hx::fromString(attribute(node, "flavor"), static_cast<vorna::FLAVOUR>(3), vorna::dontCare);
        if (flavour != vorna::dontCare && own != flavour && own != vorna::dontCare)
            continue;
        if (role != vorna::roleDontCare
            && hx::fromString(attribute(node, "role"), vorna::roleUndefined, vorna::roleDontCare) != role)
            continue;
        if (!vorna::isInRange(vorna::VersionInfo::createMinVersion(attribute(node, "version")), range))
            continue;
        return node;
    }
    hx::merge(error, hx::hx_UpdateInfoNotFound);
    return {};
}

SmartPtr<vorna::Package> ParseUpdateInfo::resolvePackage(hx::ErrorID* error, xml::Node package)
{
    Resolution resolution;
    return resolve(error, package, resolution);
}

SmartPtr<vorna::Package> ParseUpdateInfo::resolve(hx::ErrorID* error, xml::Node element, Resolution& resolution)
{
    if (element.empty())
        return {};
    std::string const name = attribute(element, "name");
    auto& path = resolution.path;
    bool const cyclic = std::find(path.begin(), path.end(), element.raw()) != path.end();
    if (cyclic || path.size() >= cMaxDependencyDepth || ++resolution.resolved > cMaxResolvedPackages) {
        HX_LOG(LogError) << "update description: package '" << name
                         << "' refused: " << (cyclic ? "it depends on itself" : "its dependencies go too deep")
                         << std::endl;
        resolution.refused = true;
        hx::merge(error, hx::hx_WrongFormat);
        return {};
    }
    std::string const os = attribute(element, "os");
    std::string const flavor = attribute(element, "flavor");
    std::string const startParams = attribute(element, "startParams");
    std::string const version = attribute(element, "version");
    vorna::VersionInfo const minVersion = vorna::VersionInfo::createMinVersion(version);
    vorna::VersionInfo const maxVersion = vorna::VersionInfo::createMaxVersion(version);

    SmartPtr<vorna::Package> package(new vorna::Package());
    package->mProduct.merge(name, os, flavor);
    Macros macros = embeddedMacros(mDocument);
    macros[vorna::Item::cOsMacro] = os;
    macros[vorna::Item::cFlavorMacro] = flavor;
    macros[vorna::Item::cPackagenameMacro] = name;

    path.push_back(element.raw());
    for (xml::Node child = element.child(); !child.empty(); child = child.next()) {
        if (!isElement(child))
            continue;
        if (std::strcmp(child.name(), "item") == 0) {
            SmartPtr<vorna::Item> item = createItem(error, child, macros);
            package->mItems->push_back(item);
            if (!package->mMainItem) {
                package->mMainItem = item;
                if (minVersion.isValid())
                    item->mMinVersion = minVersion;
                if (maxVersion.isValid())
                    item->mMaxVersion = maxVersion;
                package->mStartParameters = startParams;
            }
        } else if (std::strcmp(child.name(), "depend_on_package") == 0) {
            vorna::ProductInfo wanted(name, flavourOf(flavor), "");
            std::string const dependency = attribute(child, "name");
            wanted.merge(dependency, attribute(child, "os"), attribute(child, "flavor"));
            wanted.setApplicationName(dependency);
            SmartPtr<vorna::Package> found = findDependency(error, wanted, resolution);
            if (resolution.refused) {
                path.pop_back();
                return {};
            }
            if (found)
                package->mDependentPackages->push_back(found);
        }
    }
    path.pop_back();
    return package;
}

SmartPtr<vorna::Item> ParseUpdateInfo::createItem(hx::ErrorID* error, xml::Node const& item, Macros const& macros)
{
    SmartPtr<vorna::Item> made = vorna::Item::create(error, attribute(item, "local"), attribute(item, "remote"),
        attribute(item, "minv"), attribute(item, "maxv"), macros);
    made->mSha256 = attribute(item, "sha256");
    made->mLength = attribute(item, "length");
    return made;
}

ParseUpdateInfo::Macros ParseUpdateInfo::embeddedMacros(xml::Document const& document)
{
    Macros macros;
    for (xml::Node node = repositories(document).child(); !node.empty(); node = node.next()) {
        if (isElement(node))
            macros["$(" + attribute(node, "name") + ")"] = attribute(node, "url");
    }
    return macros;
}

void ParseUpdateInfo::embeddedMacros(Macros* target) const
{
    if (target == nullptr)
        return;
    for (auto const& [key, value] : embeddedMacros(mDocument))
        target->emplace(key, value);
}

std::string ParseUpdateInfo::getRepositoryPath(std::string const& name) const
{
    for (xml::Node node = repositories(mDocument).child(); !node.empty(); node = node.next()) {
        if (!isElement(node) || name != node.attribute("name").defValue(""))
            continue;
        std::string url = attribute(node, "url");
        if (!url.empty() && url.back() != '/')
            url += '/';
        return url;
    }
    return {};
}

hx::ErrorID ParseUpdateInfo::getComponentInfo(vorna::ComponentInfo* info, xml::Node node) const
{
    if (info == nullptr)
        return hx::NoError;
    *info = vorna::ComponentInfo();
    if (node.empty())
        return hx::NoError;
    info->mVersion = vorna::VersionInfo::createMinVersion(attribute(node, "fileversion"));
    std::string const url = attribute(node, "url");
    std::string const src = attribute(node, "src");
    std::string const repository = attribute(node, "repository");
    if (!url.empty())
        info->mLocation = url;
    else if (!src.empty() && !repository.empty())
        info->mLocation = getRepositoryPath(repository) + src;
    return hx::NoError;
}

std::string ParseUpdateInfo::replaceMacros(std::string const& text, Macros const& macros)
{
    std::string result = text;
    for (int pass = 0; pass < cMaxMacroPasses; ++pass) {
        bool replaced = false;
        for (auto const& [key, value] : macros) {
            if (key.empty())
                continue;
            for (size_t at = result.find(key); at != std::string::npos; at = result.find(key, at + value.size())) {
                if (result.size() - key.size() + value.size() > cMaxExpandedLength)
                    return result;
                result.replace(at, key.size(), value);
                replaced = true;
            }
        }
        if (!replaced)
            break;
    }
    return result;
}

} // namespace service
