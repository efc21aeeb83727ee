// The abstracts of ended support requests that Configuration_w_Qt keeps in the user store until
// the person confirms them.
#include "domainmodel/impl/private/Configuration_w_Qt.h"

#include "SettingsPersister.h"
#include "presentation/JsonMessage.h"

#include <QString>
#include <QStringList>

namespace application::dm {

namespace {

constexpr char const* cAbstractsGroup = "supportCaseAbstracts";

// Only a key of the group itself: the settings library reads '/' and '\' as group separators and
// an empty key as the whole group, so removing such a text would take other abstracts with it.
bool isAbstractKey(UUID const& uuid)
{
    return !uuid.empty() && uuid.find_first_of("/\\") == std::string::npos;
}

} // namespace

UUID Configuration_w_Qt::saveInquiryAbstract(SmartPtr<InquiryAbstractValue> const& abstract)
{
    checkThread("Configuration_w_Qt::saveInquiryAbstract");
    UUID const uuid;
    if (mUserStore) {
        // As a shared reference writes itself: an empty one is no value.
        sl::JsonMessage message;
        if (abstract)
            abstract->serialize(message);
        std::string const json = message.asCompactString();
        SettingsPersister::Group group(mUserStore.get(), cAbstractsGroup);
        writeUser(uuid.c_str(), QString::fromUtf8(json.data(), qsizetype(json.size())));
    }
    notifyChange();
    return uuid;
}

SmartPtr<InquiryAbstractValue> Configuration_w_Qt::loadInquiryAbstract(UUID const& uuid)
{
    checkThread("Configuration_w_Qt::loadInquiryAbstract");
    std::string json;
    if (mUserStore && isAbstractKey(uuid)) {
        SettingsPersister::Group group(mUserStore.get(), cAbstractsGroup);
        json = mUserStore->valueAsString(uuid, "");
    }
    return InquiryAbstractValue::createFromJson(json);
}

void Configuration_w_Qt::removeInquiryAbstract(UUID const& uuid)
{
    checkThread("Configuration_w_Qt::removeInquiryAbstract");
    if (!mUserStore || !isAbstractKey(uuid))
        return;
    SettingsPersister::Group group(mUserStore.get(), cAbstractsGroup);
    removeUser(uuid.c_str());
}

std::deque<UUID> Configuration_w_Qt::inquiryAbstracts() const
{
    checkThread("Configuration_w_Qt::inquiryAbstracts");
    std::deque<UUID> uuids;
    if (!mUserStore)
        return uuids;
    SettingsPersister::Group group(mUserStore.get(), cAbstractsGroup);
    for (QString const& key : mUserStore->childKeys()) {
        QByteArray const text = key.toUtf8();
        uuids.emplace_back(std::string(text.constData(), size_t(text.size())));
    }
    return uuids;
}

} // namespace application::dm
