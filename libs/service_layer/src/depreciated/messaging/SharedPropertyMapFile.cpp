#include "depreciated/messaging/SharedPropertyMapFile.h"

#include "FullLog.h"
#include "command_line/commandLineOptions.h"
#include "io/Path.h"
#include "io/unix/WriteAll.h"
#include "str_utils.h"
#include "xml/XmlDocument.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace service::messaging {

namespace {

constexpr std::array<char const*, 5> cFormatNames = { "empty", "urp-xml", "user-defined", "string", "dtd-xml" };
constexpr char const* cRoot = "SharedPropertyMap";
constexpr int cUserMode = 0;
constexpr int cGlobalMode = 1;

// One code point of valid UTF-8 at text[i], moving i past it; -1 for a bad sequence.
int32_t nextCodePoint(std::string const& text, size_t& i)
{
    unsigned char const first = static_cast<unsigned char>(text[i++]);
    if (first < 0x80)
        return first;
    int length;
    int32_t value;
    int32_t minimum;
    if ((first & 0xE0) == 0xC0) {
        length = 1, value = first & 0x1F, minimum = 0x80;
    } else if ((first & 0xF0) == 0xE0) {
        length = 2, value = first & 0x0F, minimum = 0x800;
    } else if ((first & 0xF8) == 0xF0) {
        length = 3, value = first & 0x07, minimum = 0x10000;
    } else {
        return -1;
    }
    for (int k = 0; k < length; ++k) {
        if (i >= text.size() || (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80)
            return -1;
        value = (value << 6) | (static_cast<unsigned char>(text[i++]) & 0x3F);
    }
    bool const surrogate = value >= 0xD800 && value <= 0xDFFF;
    return value < minimum || value > 0x10FFFF || surrogate ? -1 : value;
}

// XML 1.0 (fifth edition) NameStartChar without ":".
bool isNameStart(int32_t c)
{
    return (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z') || (c >= 0xC0 && c <= 0xD6)
        || (c >= 0xD8 && c <= 0xF6) || (c >= 0xF8 && c <= 0x2FF) || (c >= 0x370 && c <= 0x37D)
        || (c >= 0x37F && c <= 0x1FFF) || (c >= 0x200C && c <= 0x200D) || (c >= 0x2070 && c <= 0x218F)
        || (c >= 0x2C00 && c <= 0x2FEF) || (c >= 0x3001 && c <= 0xD7FF) || (c >= 0xF900 && c <= 0xFDCF)
        || (c >= 0xFDF0 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0xEFFFF);
}

bool isNameChar(int32_t c)
{
    return isNameStart(c) || c == '-' || c == '.' || (c >= '0' && c <= '9') || c == 0xB7 || (c >= 0x300 && c <= 0x36F)
        || (c >= 0x203F && c <= 0x2040);
}

// XML 1.0 Char: no control character but tab, line feed and carriage return, no U+FFFE or U+FFFF.
bool isXmlChar(int32_t c)
{
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
        || (c >= 0x10000 && c <= 0x10FFFF);
}

// A text part as the file carries it: up to its first zero byte (a "string" slot's terminating
// zero is not written).
std::string writtenTextOf(hx::mem::MemoryAtomList const& list)
{
    std::string text(list.size(), '\0');
    list.copy(text.data());
    text.resize(std::strlen(text.c_str()));
    return text;
}

// Whether an XML reader can take the text in as it stands: valid UTF-8 of XML characters only.
// Control bytes have no form in XML 1.0, not even as references.
bool isXmlCharData(std::string const& text)
{
    for (size_t i = 0; i < text.size();) {
        int32_t const c = nextCodePoint(text, i);
        if (c < 0 || !isXmlChar(c))
            return false;
    }
    return true;
}

// The object's name is the file's: a name, or a part of it, that names a folder is refused.
bool namesAMapFile(std::string const& name)
{
    if (name.empty())
        return false;
    for (size_t start = 0; start <= name.size();) {
        size_t const end = std::min(name.find('/', start), name.size());
        std::string const part = name.substr(start, end - start);
        if (part == "." || part == "..")
            return false;
        start = end + 1;
    }
    return true;
}

std::string bytesOf(hx::mem::MemoryAtomList const& list)
{
    std::string bytes(list.size(), '\0');
    list.copy(bytes.data());
    return bytes;
}

void appendSlot(std::string& out, std::string const& name, MapFileSlot const& slot)
{
    out += "\t<" + name + " type=\"" + formatTypeName(slot.mFormat) + "\"><text>";
    std::string escaped;
    std::makeStringXMLConform(escaped, writtenTextOf(slot.mText));
    // A reader turns a carriage return it meets into a line feed; a reference it keeps.
    for (char const c : escaped) {
        if (c == '\r')
            out += "&#xD;";
        else
            out += c;
    }
    out += "</text>";
    if (!slot.mBinary.empty()) {
        hx::mem::MemoryAtomList encoded;
        hx::mem::MemoryAtomList::base64(encoded, slot.mBinary);
        out += "<binary checksum=\"" + std::to_string(slot.mBinary.crc16()) + "\">" + bytesOf(encoded) + "</binary>";
    }
    out += "</" + name + ">\n";
}

// HOME, or null when it is unset or empty.
char const* homeFolder()
{
    char const* home = std::getenv("HOME");
    return home != nullptr && home[0] != '\0' ? home : nullptr;
}

// USER's file, which lies below HOME; without HOME the mode takes SHARED's place.
bool isUserFile(int mode)
{
    return mode == cUserMode && homeFolder() != nullptr;
}

// The file's folder with its missing parents; a USER folder made here is owner-only.
hx::ErrorID makeFolder(std::string const& folder, bool ownerOnly)
{
    hx::io::Path const path(folder, false);
    if (!ownerOnly)
        return path.CreatePath();
    hx::ErrorID const parents = path.GetParent().CreatePath();
    if (parents != hx::NoError)
        return parents;
    std::string const text = path.GetCanonicalPath_wo_Separator();
    if (::mkdir(text.c_str(), 0700) == 0)
        return hx::NoError;
    struct stat status { };
    return errno == EEXIST && ::stat(text.c_str(), &status) == 0 && S_ISDIR(status.st_mode)
        ? hx::NoError
        : hx::hx_CouldNotOpenDirectory;
}

// Reads at most cMaxFileBytes; false when the file cannot be opened or read, or is larger.
bool readBounded(std::string const& path, std::string& out)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char block[1024];
    bool ok = true;
    for (;;) {
        ssize_t const n = ::read(fd, block, sizeof block);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        if (out.size() + size_t(n) > cMaxFileBytes) {
            ok = false;
            break;
        }
        out.append(block, size_t(n));
    }
    ::close(fd);
    return ok;
}

} // namespace

std::string formatTypeName(uint32_t format)
{
    if (format < cFormatNames.size())
        return cFormatNames[format];
    HX_LOG(LogError) << "Unknown format" << std::endl;
    return "unknown";
}

uint32_t formatTypeFromName(char const* name)
{
    for (uint32_t format = 0; format < cFormatNames.size(); ++format)
        if (std::strcmp(name, cFormatNames[format]) == 0)
            return format;
    return 0;
}

bool isXmlName(std::string const& name)
{
    if (name.empty())
        return false;
    size_t i = 0;
    for (bool first = true; i < name.size(); first = false) {
        int32_t const c = nextCodePoint(name, i);
        if (c < 0 || !(first ? isNameStart(c) : isNameChar(c)))
            return false;
    }
    return true;
}

std::string getSharedPropertyMapFilename(std::string const& name, int mode)
{
    if (isUserFile(mode))
        return std::string(homeFolder()) + "/.vorna/" + name;
    if (mode == cGlobalMode)
        return "/etc/vorna/" + name;
    std::string folder = hx::getFirstOptionString("sharedPropertyDir", "");
    if (folder.empty())
        folder = hx::io::Path::mApplicationStorageDirectory;
    return hx::io::expandEnvironmentStrings(folder) + "/" + name;
}

hx::ErrorID encodeSharedPropertyMap(MapFileSlots const& slots, std::string& out)
{
    for (auto const& [name, slot] : slots) {
        if (!isXmlName(name)) {
            HX_LOG(LogError) << "the slot name '" << name << "' is no XML element name" << std::endl;
            return hx::hx_WrongParameter;
        }
        if (!isXmlCharData(writtenTextOf(slot.mText))) {
            HX_LOG(LogError) << "the text of the slot '" << name << "' holds bytes that are no XML text" << std::endl;
            return hx::hx_WrongParameter;
        }
    }
    out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
          "<!-- Generated by SharedPropertyServer::save !-->\n"
          "<SharedPropertyMap>\n";
    for (auto const& [name, slot] : slots)
        appendSlot(out, name, slot);
    out += "</SharedPropertyMap>\n";
    return hx::NoError;
}

hx::ErrorID decodeSharedPropertyMap(char const* text, size_t n, MapFileSlots& out)
{
    xml::Document document;
    // The parser takes a text without any element; XML does not.
    if (document.parse(text, strnlen(text, n)) != 0 || document.child().empty())
        return hx::hx_CouldNotOpenFile;
    xml::Node const root = document.child(cRoot);
    if (root.empty())
        return hx::hx_WrongParameter;
    for (xml::Node node = root.child(); !node.empty(); node = node.next()) {
        if (node.type() != xml::NODE_ELEMENT)
            continue;
        char const* type = node.attribute("type").defValue("");
        if (type[0] == '\0')
            continue;
        MapFileSlot slot;
        slot.mFormat = formatTypeFromName(type);
        char const* value = node.child("text").value();
        // Bytes that are no UTF-8, or characters XML has no form for, make a file no XML reader
        // takes, and one this program could not save again.
        if (value != nullptr && !isXmlCharData(value))
            return hx::hx_CouldNotOpenFile;
        if (value != nullptr)
            slot.mText.push_back(value, uint32_t(std::strlen(value)));
        char const* encoded = node.child("binary").value();
        if (encoded != nullptr && encoded[0] != '\0') {
            hx::mem::MemoryAtomList const base64(encoded, uint32_t(std::strlen(encoded)));
            hx::mem::MemoryAtomList::unbase64(slot.mBinary, base64);
        }
        out[node.name()] = std::move(slot);
    }
    return hx::NoError;
}

hx::ErrorID saveSharedPropertyMap(std::string const& name, int mode, MapFileSlots const& slots)
{
    if (!namesAMapFile(name)) {
        HX_LOG(LogError) << "the shared properties '" << name << "' name no file" << std::endl;
        return hx::hx_WrongParameter;
    }
    std::string bytes;
    hx::ErrorID const encoded = encodeSharedPropertyMap(slots, bytes);
    if (encoded != hx::NoError)
        return encoded;
    std::string const path = getSharedPropertyMapFilename(name, mode);
    bool const ownerOnly = isUserFile(mode);
    std::string const folder = hx::io::splitPath(path).first;
    if (makeFolder(folder, ownerOnly) != hx::NoError) {
        HX_LOG(LogError) << "cannot make the folder of the shared properties " << path << std::endl;
        return hx::hx_CouldNotOpenDirectory;
    }
    // Written beside the file and renamed over it: a failed save leaves the old file whole.
    std::string temporary = path + ".XXXXXX";
    int const fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        HX_LOG(LogError) << "cannot write the shared properties " << path << ", errno " << errno << std::endl;
        return hx::hx_CouldNotOpenFile;
    }
    bool const written = (ownerOnly || ::fchmod(fd, 0644) == 0) && hx::io::writeAll(fd, bytes.data(), bytes.size());
    bool const closed = ::close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), path.c_str()) != 0) {
        HX_LOG(LogError) << "cannot write the shared properties " << path << ", errno " << errno << std::endl;
        ::unlink(temporary.c_str());
        return hx::hx_CouldNotWriteFile;
    }
    return hx::NoError;
}

hx::ErrorID loadSharedPropertyMap(std::string const& name, int mode, MapFileSlots& out)
{
    std::string const path = getSharedPropertyMapFilename(name, mode);
    std::string text;
    hx::ErrorID const result = !namesAMapFile(name) ? hx::hx_WrongParameter
        : readBounded(path, text)                   ? decodeSharedPropertyMap(text.data(), text.size(), out)
                                                    : hx::hx_CouldNotOpenFile;
    if (result != hx::NoError)
        HX_LOG(LogError) << "cannot load the shared properties " << path << ": " << result << std::endl;
    return result;
}

hx::ErrorID removeSharedPropertyMap(std::string const& name, int mode)
{
    std::string const path = getSharedPropertyMapFilename(name, mode);
    if (!namesAMapFile(name)) {
        HX_LOG(LogError) << "cannot remove the shared properties " << path << ": the name is no file's" << std::endl;
        return hx::hx_WrongParameter;
    }
    if (::unlink(path.c_str()) == 0)
        return hx::NoError;
    HX_LOG(LogError) << "cannot remove the shared properties " << path << ", errno " << errno << std::endl;
    return hx::hx_CouldNotWriteFile;
}

} // namespace service::messaging
