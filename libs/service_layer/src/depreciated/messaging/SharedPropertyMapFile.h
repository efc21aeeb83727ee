// The "SharedPropertyMap" file: one shared-property object's slots as XML, where each mode keeps it,
// and how it is written, read and removed. Knows nothing of the remote object; the server hands
// its slots over as MapFileSlots and takes the loaded ones back the same way.
//
// Writing checks every slot first: a name that is no element name, or a text that XML cannot carry
// (invalid UTF-8, control bytes but tab, line feed and carriage return), fails the save with
// nothing touched; a carriage return is written as a reference, so a reader gets it back. Then it
// writes a temporary file beside the old one and renames it over, so a failed save leaves the old
// file whole. An object name that is empty or has a part "." or ".." names no file and is refused. USER files are
// owner-only (file 0600, the "~/.vorna" folder 0700 when made here); GLOBAL and SHARED files are 0644 for other
// readers.
//
// Reading takes at most cMaxFileBytes and accepts more than the writer makes: any declaration,
// comments, white space, elements in any order, more attributes; the "checksum" is not checked.
//
// Stateless; any thread. Two saves of one file at once both finish, the later rename wins.
#pragma once

#include "ErrorID.h"
#include "mem/MemoryAtomList.h"

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace service::messaging {

// One slot as the file holds it: its format number and its two parts.
struct MapFileSlot {
    uint32_t mFormat = 0;
    hx::mem::MemoryAtomList mText;
    hx::mem::MemoryAtomList mBinary;
};
// By name, in the byte order the file lists them.
using MapFileSlots = std::map<std::string, MapFileSlot>;

// A larger file is not read: hx_CouldNotOpenFile.
constexpr size_t cMaxFileBytes = 64u << 20;

// "empty", "urp-xml", "user-defined", "string", "dtd-xml" for 0 to 4; any other value logs
// "Unknown format" and gives "unknown".
std::string formatTypeName(uint32_t format);
// The number of a "type" attribute's value; any name not in the table, "unknown" included, is 0.
uint32_t formatTypeFromName(char const* name);

// Whether the text is an XML element name that needs no namespace: a NameStartChar and then
// NameChars of XML 1.0 in valid UTF-8, without ":".
bool isXmlName(std::string const& name);

// The file of an object named `name` for a persistence mode (USER 0, GLOBAL 1, SHARED 2 and any
// other value): "$HOME/.vorna/<name>" (SHARED's rule without HOME), "/etc/vorna/<name>", or the
// "sharedPropertyDir" option's folder (else the application storage folder), "/", the name.
std::string getSharedPropertyMapFilename(std::string const& name, int mode);

// The file's bytes; hx_WrongParameter (nothing written to `out`) when a slot name is no XML name
// or a slot's text no XML text.
hx::ErrorID encodeSharedPropertyMap(MapFileSlots const& slots, std::string& out);
// Reads n bytes of XML (up to a first zero byte) into `out`, a later element of a name replacing an
// earlier one: hx_CouldNotOpenFile when not well-formed, hx_WrongParameter without the root.
hx::ErrorID decodeSharedPropertyMap(char const* text, size_t n, MapFileSlots& out);

// The mode's file of `name`: 0, hx_WrongParameter (the name, a slot's name or text),
// hx_CouldNotOpenDirectory, hx_CouldNotOpenFile (no temporary file) or hx_CouldNotWriteFile.
// Failures are logged here.
hx::ErrorID saveSharedPropertyMap(std::string const& name, int mode, MapFileSlots const& slots);
// 0, hx_CouldNotOpenFile (missing, unreadable, too large or not well-formed) or hx_WrongParameter
// (the name, or no root).
hx::ErrorID loadSharedPropertyMap(std::string const& name, int mode, MapFileSlots& out);
// 0, hx_WrongParameter (the name), or hx_CouldNotWriteFile when the file cannot be deleted (a
// missing one included).
hx::ErrorID removeSharedPropertyMap(std::string const& name, int mode);

} // namespace service::messaging
