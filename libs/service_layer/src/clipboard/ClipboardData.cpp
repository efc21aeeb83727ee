#include "clipboard/ClipboardData.h"

#include <algorithm>

namespace service {

namespace {

std::string const& clipboardEntryFormat(std::string const& entry)
{
    return entry;
}

template <class Second> std::string const& clipboardEntryFormat(std::pair<std::string, Second> const& entry)
{
    return entry.first;
}

template <class Iterator> Iterator findFirstClipboardEntry(Iterator begin, Iterator end, std::string const& format)
{
    return std::find_if(begin, end, [&format](auto const& entry) { return clipboardEntryFormat(entry) == format; });
}

template <class List> bool eraseFirstClipboardEntry(List& list, std::string const& format)
{
    auto const found = findFirstClipboardEntry(list.begin(), list.end(), format);
    if (found == list.end()) {
        return false;
    }
    list.erase(found);
    return true;
}

} // namespace

void getDescrList(ClipboardFormatList& formats, ClipboardContentList const& content)
{
    formats.clear();
    for (auto const& entry : content) {
        formats.push_back(entry.first);
    }
}

void getSizeList(ClipboardSizeList& sizes, ClipboardContentList const& content)
{
    sizes.clear();
    for (auto const& entry : content) {
        sizes.emplace_back(entry.first, entry.second.size());
    }
}

ClipboardFormatList::iterator findFormat(ClipboardFormatList& formats, std::string const& format)
{
    return findFirstClipboardEntry(formats.begin(), formats.end(), format);
}

ClipboardFormatList::const_iterator findFormat(ClipboardFormatList const& formats, std::string const& format)
{
    return findFirstClipboardEntry(formats.begin(), formats.end(), format);
}

ClipboardContentList::iterator findFormat(ClipboardContentList& content, std::string const& format)
{
    return findFirstClipboardEntry(content.begin(), content.end(), format);
}

ClipboardContentList::const_iterator findFormat(ClipboardContentList const& content, std::string const& format)
{
    return findFirstClipboardEntry(content.begin(), content.end(), format);
}

ClipboardSizeList::iterator findFormat(ClipboardSizeList& sizes, std::string const& format)
{
    return findFirstClipboardEntry(sizes.begin(), sizes.end(), format);
}

ClipboardSizeList::const_iterator findFormat(ClipboardSizeList const& sizes, std::string const& format)
{
    return findFirstClipboardEntry(sizes.begin(), sizes.end(), format);
}

bool containsFormat(ClipboardFormatList const& formats, std::string const& format)
{
    return findFormat(formats, format) != formats.end();
}

bool containsFormat(ClipboardContentList const& content, std::string const& format)
{
    return findFormat(content, format) != content.end();
}

bool containsFormat(ClipboardSizeList const& sizes, std::string const& format)
{
    return findFormat(sizes, format) != sizes.end();
}

bool eraseFormat(ClipboardContentList& content, std::string const& format)
{
    return eraseFirstClipboardEntry(content, format);
}

bool eraseFormat(ClipboardSizeList& sizes, std::string const& format)
{
    return eraseFirstClipboardEntry(sizes, format);
}

ClipboardRawData::ClipboardRawData(unsigned int size)
    : mBytes(size, '\0')
{
}

ClipboardRawData::ClipboardRawData(hx::mem::MemoryAtomList const& bytes)
{
    set(bytes);
}

void ClipboardRawData::set(hx::mem::MemoryAtomList const& bytes)
{
    mBytes.clear();
    if (bytes.empty()) {
        return;
    }
    mBytes.resize(size_t(bytes.size()) + 1, '\0');
    bytes.copy(mBytes.data());
}

void ClipboardRawData::set(void const* data, unsigned int size)
{
    auto const* first = static_cast<char const*>(data);
    mBytes.assign(first, first + size);
}

void ClipboardRawData::set(std::string const& text)
{
    if (text.empty()) {
        return;
    }
    mBytes.assign(text.begin(), text.end());
    mBytes.push_back('\0');
}

char const* ClipboardRawData::ptr() const
{
    return mBytes.empty() ? "" : mBytes.data();
}

} // namespace service
