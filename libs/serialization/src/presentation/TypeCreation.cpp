/*
 * Makes type descriptions on demand and composes their names from templates. createStaticTypeInfo
 * gives createTypeRecord a build step that runs only when the slot is still empty under the write
 * lock. That step expands the templates through createTypeName and str_replace, then records the
 * new description in gAllocatedTypeInfos. releaseOwnReadSlot lets a thread go from reading to
 * writing without waiting for its own read slot.
 */
#include "presentation/TypeCreation.h"

#include <mutex>

namespace sl {

hx::threading::ReaderWriterLockable gCreateTypeLock;

bool detail::releaseOwnReadSlot()
{
    bool holds;
    {
        std::lock_guard guard(gCreateTypeLock.slotMutex());
        // The slot table is searched under its mutex, but the release comes after this scope, with
        // the mutex free again.
        holds = gCreateTypeLock.FindThread_locked(pthread_self()) != -1;
    }
    if (holds)
        gCreateTypeLock.release_read();
    return holds;
}

std::string& str_replace(std::string const& pattern, std::string const& replacement, std::string& text)
{
    if (pattern.empty())
        return text;
    // Building the result apart means inserted text is not searched again: "aa" to "a" turns
    // "aaaa" into "aa", not "a".
    std::string result;
    result.reserve(text.size());
    size_t at = 0;
    while (at < text.size()) {
        if (text.compare(at, pattern.size(), pattern) == 0) {
            result += replacement;
            at += pattern.size();
        } else {
            result += text[at++];
        }
    }
    text = std::move(result);
    return text;
}

std::string createTypeName(
    TypeInfo const* first, TypeInfo const* second, char const* nameTemplate, char const* argument)
{
    // The template is a format with the argument as its one value; only "%s" is ever used. It is
    // replaced in the template alone, so a '%' in a nested type's name stays text, never a directive.
    std::string name = nameTemplate;
    str_replace("%s", argument ? argument : "(null)", name);
    if (first) {
        str_replace("%cpp0", first->GetCppName(), name);
        str_replace("%xml0", first->mXmlName, name);
    }
    if (second) {
        str_replace("%cpp1", second->GetCppName(), name);
        str_replace("%xml1", second->mXmlName, name);
    }
    if (name.size() > cMaxComposedNameLength)
        name.resize(cMaxComposedNameLength);
    return name;
}

TypeInfo const* createStaticTypeInfo(std::atomic<TypeInfo const*>& slot, TypeInfo const* first, TypeInfo const* second,
    char const* scopeTemplate, char const* typeTemplate, char const* xmlTemplate, char const* argument, uint32_t traits,
    TypeInfo::SerializeFunction write, TypeInfo::DeserializeFunction read)
{
    return createTypeRecord(slot, [&]() -> TypeInfo const* {
        // A null template gives an empty name.
        auto name = [&](char const* t) { return t ? createTypeName(first, second, t, argument) : std::string(); };
        std::vector<TypeInfo const*> nested;
        if (first)
            nested.push_back(first);
        if (second)
            nested.push_back(second);
        auto* type = new TypeInfo(
            name(scopeTemplate), name(typeTemplate), name(xmlTemplate), traits, std::move(nested), write, read);
        // Runs inside the write section of createTypeRecord, so insertions made here never
        // overlap.
        gAllocatedTypeInfos.insert(type);
        return type;
    });
}

} // namespace sl
