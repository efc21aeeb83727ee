// The shapes in which clipboard content travels, the functions that search and convert them, and
// the buffer through which a platform clipboard hands out the bytes of one format. Lists keep the
// order of arrival; names compare as exact byte strings and every lookup takes the first entry.
// Nothing here locks: a list belongs to whoever holds it.
#pragma once

#include "mem/MemoryAtomList.h"

#include <list>
#include <string>
#include <utility>
#include <vector>

namespace service {

using ClipboardFormatList = std::list<std::string>;
using ClipboardContentList = std::list<std::pair<std::string, hx::mem::MemoryAtomList>>;
using ClipboardSizeList = std::list<std::pair<std::string, unsigned int>>;

// The format names of the content, in order; the output is emptied first.
void getDescrList(ClipboardFormatList& formats, ClipboardContentList const& content);
// (format name, byte count) of each entry, in order; the output is emptied first.
void getSizeList(ClipboardSizeList& sizes, ClipboardContentList const& content);

ClipboardFormatList::iterator findFormat(ClipboardFormatList& formats, std::string const& format);
ClipboardFormatList::const_iterator findFormat(ClipboardFormatList const& formats, std::string const& format);
ClipboardContentList::iterator findFormat(ClipboardContentList& content, std::string const& format);
ClipboardContentList::const_iterator findFormat(ClipboardContentList const& content, std::string const& format);
ClipboardSizeList::iterator findFormat(ClipboardSizeList& sizes, std::string const& format);
ClipboardSizeList::const_iterator findFormat(ClipboardSizeList const& sizes, std::string const& format);

bool containsFormat(ClipboardFormatList const& formats, std::string const& format);
bool containsFormat(ClipboardContentList const& content, std::string const& format);
bool containsFormat(ClipboardSizeList const& sizes, std::string const& format);

// Removes the first entry of the format; true when one was removed.
bool eraseFormat(ClipboardContentList& content, std::string const& format);
bool eraseFormat(ClipboardSizeList& sizes, std::string const& format);

// The bytes of one format as a platform clipboard hands them over. Text-like setters add one zero
// byte, which the byte count includes; an empty buffer reads as an empty zero-terminated string.
class ClipboardRawData {
public:
    explicit ClipboardRawData(unsigned int size = 0);
    explicit ClipboardRawData(hx::mem::MemoryAtomList const& bytes);

    // The list's bytes and a zero byte; an empty list gives an empty buffer.
    void set(hx::mem::MemoryAtomList const& bytes);
    // Exactly `size` bytes, no terminator.
    void set(void const* data, unsigned int size);
    // An empty string leaves the buffer as it is; otherwise its characters and a zero byte.
    void set(std::string const& text);

    char const* ptr() const;
    operator char const*() const { return ptr(); }
    unsigned int size() const { return unsigned(mBytes.size()); }
    bool empty() const { return mBytes.empty(); }

private:
    std::vector<char> mBytes;
};

} // namespace service
