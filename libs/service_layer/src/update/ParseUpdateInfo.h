// service::ParseUpdateInfo: reads an update description (the XML document of the update repository)
// and answers which packages fit this computer (OS, flavour, role, version range) and what each of
// them is made of (items, start parameters, packages it depends on).
//
// The description comes from outside: a dependency cycle, or a dependency chain deeper or larger
// than the caps below, refuses the package that leads into it (hx_WrongFormat, logged with the
// package's name) instead of recursing without end.
//
// Made, used and dropped by one thread (the update job's pool thread); no locks.
#pragma once

#include "ErrorID.h"
#include "delegate/SmartPtr.h"
#include "vorna/Package.h"
#include "vorna/ProductInfo.h"
#include "vorna/VersionInfo.h"
#include "vorna/VornaEnums.h"
#include "xml/XmlDocument.h"

#include <map>
#include <string>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
}

namespace service {

// The attribute's value with blanks removed at both ends; "" when it is missing.
std::string attribute(xml::Node const& node, char const* name);

class ParseUpdateInfo : public hx::smart_ptr::Obj {
public:
    using Macros = std::map<std::string, std::string>;

    // Packages met on one resolution path, and resolved in one resolution at all.
    static constexpr size_t cMaxDependencyDepth = 64;
    static constexpr unsigned cMaxResolvedPackages = 1024;
    // Larger description files are not read.
    static constexpr long cMaxFileBytes = 16L << 20;
    // Macro values may bring keys back: expansion stops after these passes or at this length.
    static constexpr int cMaxMacroPasses = 8;
    static constexpr size_t cMaxExpandedLength = 64 * 1024;

    explicit ParseUpdateInfo(std::string const& path);
    explicit ParseUpdateInfo(hx::mem::MemoryAtomList const& data);

    // Parses the text up to its first zero byte; text that is not well-formed leaves no tree.
    void init(hx::mem::MemoryAtomList const& data);

    // The first package that fits the product (any role, any version), resolved; null and
    // hx_UpdateInfoNotFound merged into *error when none fits.
    SmartPtr<vorna::Package> findPackage(hx::ErrorID* error, vorna::ProductInfo const& product);
    // Every fitting package of any name, resolved, in document order. A package whose resolution
    // is refused (a cycle) is left out, its error merged into *error when given.
    std::vector<SmartPtr<vorna::Package>> findPackages(vorna::_OS os, vorna::FLAVOUR flavour,
        vorna::COMPONENT_ROLE role, vorna::VersionRange const& range, hx::ErrorID* error = nullptr);
    // The first fitting "package" element from `start` on (start included).
    static xml::Node findPackageNode(hx::ErrorID* error, xml::Node start, std::string const& namePattern, vorna::_OS os,
        vorna::FLAVOUR flavour, vorna::COMPONENT_ROLE role, vorna::VersionRange const& range);
    // The package of the element with its items and dependencies; null for no element or a refused one.
    SmartPtr<vorna::Package> resolvePackage(hx::ErrorID* error, xml::Node package);
    static SmartPtr<vorna::Item> createItem(hx::ErrorID* error, xml::Node const& item, Macros const& macros);

    // "$(<name>)" -> url of every repository; a later one of the same name wins.
    static Macros embeddedMacros(xml::Document const& document);
    // Adds this description's macros, keeping the entries the target has.
    void embeddedMacros(Macros* target) const;
    static xml::Node beginPackage(xml::Document const& document);
    // The url of the repository named `name`, ending with "/"; empty when there is none.
    std::string getRepositoryPath(std::string const& name) const;
    hx::ErrorID getComponentInfo(vorna::ComponentInfo* info, xml::Node node) const;
    // Every occurrence of every key replaced by its value, pass after pass until nothing changes
    // (within the caps above).
    static std::string replaceMacros(std::string const& text, Macros const& macros);

    xml::Document const& document() const { return mDocument; }

private:
    struct Resolution;
    SmartPtr<vorna::Package> resolve(hx::ErrorID* error, xml::Node element, Resolution& resolution);
    SmartPtr<vorna::Package> findDependency(
        hx::ErrorID* error, vorna::ProductInfo const& product, Resolution& resolution);

    xml::Document mDocument;
};

} // namespace service
