/*
 * Keeps a staged text beside the server's: description(text) fills it and sets a flag, and
 * updateContentToServerIfChanged(), also run when creation ends, writes it out.
 */
#include "domainmodel/inquiry/InquiryDescription.h"

namespace application::dm {

void InquiryDescription::description(std::string const& text)
{
    checkThread("InquiryDescription::description");
    if (text == description())
        return;
    mContent = text;
    mChanged = true;
}

void InquiryDescription::updateContentToServerIfChanged()
{
    checkThread("InquiryDescription::updateContentToServerIfChanged");
    if (!mChanged)
        return;
    // Cleared before the write, so a nested call finds nothing left to write.
    mChanged = false;
    setPersistantKey("Description", mContent);
}

void InquiryDescription::onCreationDone()
{
    checkThread("InquiryDescription::onCreationDone");
    if (!mChanged)
        mContent = description();
    ServerDO::onCreationDone();
    updateContentToServerIfChanged();
}

} // namespace application::dm
