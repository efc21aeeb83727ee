#include "domainmodel/inquiry/InquiryDescription.h"

namespace application::dm {

void InquiryDescription::description(std::string const& text)
{
    if (text == description())
        return;
    mContent = text;
    mChanged = true;
}

void InquiryDescription::updateContentToServerIfChanged()
{
    if (!mChanged)
        return;
    mChanged = false;
    setPersistantKey("Description", mContent);
}

void InquiryDescription::onCreationDone()
{
    if (!mChanged)
        mContent = description();
    ServerDO::onCreationDone();
    updateContentToServerIfChanged();
}

} // namespace application::dm
