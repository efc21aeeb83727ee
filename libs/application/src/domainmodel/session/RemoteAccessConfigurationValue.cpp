/*
 * Copies the session settings between values and moves them through a message as a versioned
 * record. The writer puts out every field of the current version in a fixed order. The reader
 * takes the same order, stops early for older versions, and collects everything in locals before
 * it touches the value. The session comments travel as a nested dictionary with its own pair of
 * helpers, whose field order has to match as well. A change to one side therefore needs the same
 * change on the other.
 */
#include "domainmodel/session/RemoteAccessConfigurationValue.h"

#include "presentation/Message.h"
#include "vorna/VersionInfo.h"

#include <utility>

namespace application::dm {

namespace {

// Handed to the array writer as the type of the dictionary: an integer key, then a structure
// without a name, which is the shape writeComments() gives each entry.
char const cCommentsTypeName[] = "sl:dict[xs:int,anonymous]";

// True when a record of this version contains the fields introduced with `since`. For since "1.1",
// versions "1.1" and "1.2" pass and "1.0" does not; a version that matches any is taken to have
// all fields.
bool readsFrom(vorna::VersionInfo const& version, char const* since)
{
    return version.isAny() || !version.less(vorna::VersionInfo(since));
}

// The map key and the comment's own id are both written, so an entry whose key differs from its id
// survives the trip. The order of the fields is the one readComments() expects.
void writeComments(sl::Message& message, SessionComments const& comments)
{
    sl::Message::WriteArray entries(message, true, cCommentsTypeName);
    for (auto const& [id, comment] : comments) {
        // Lives for one turn of the loop, so each pair ends before the next one begins.
        sl::Message::WritePair entry(message);
        message.WriteSignedInt(id);
        message.WriteSignedInt(comment.id);
        message.WriteSignedInt(comment.timing);
        message.WriteString(comment.key);
        message.WriteString(comment.text);
        message.WriteString(comment.answer);
        message.WriteString(comment.presetValue);
        message.WriteSignedInt(comment.displayMode);
        message.WriteSignedInt(comment.auxValue);
    }
}

// A repeated id keeps its first comment.
SessionComments readComments(sl::Message& message)
{
    SessionComments comments;
    sl::Message::ReadArray entries(message);
    // The count comes from the message; zero or a negative number gives an empty map.
    for (int32_t i = 0; i < entries.mSize; ++i) {
        sl::Message::ReadPair entry(message);
        int id = 0;
        // Only a starting value: the reads below replace its fields, in the order writeComments()
        // put them out.
        Comment comment(0, {});
        message.ReadSignedInt(id);
        message.ReadSignedInt(comment.id);
        message.ReadSignedInt(comment.timing);
        message.ReadString(comment.key);
        message.ReadString(comment.text);
        message.ReadString(comment.answer);
        message.ReadString(comment.presetValue);
        message.ReadSignedInt(comment.displayMode);
        message.ReadSignedInt(comment.auxValue);
        comments.emplace(id, std::move(comment));
    }
    return comments;
}

} // namespace

// The values come from the member initialisers in the class, so a new field gets its default there
// and not here.
SmartPtr<RemoteAccessConfigurationValue> RemoteAccessConfigurationValue::createWithDefaults()
{
    return SmartPtr<RemoteAccessConfigurationValue>(new RemoteAccessConfigurationValue());
}

// Also copies mAutomaticRecordingStart, which the record does not carry.
// SessionImpl::deserialize() reads into a scratch value and brings the result back through this
// method, so a field left out here would be read from the record and still not reach the session.
void RemoteAccessConfigurationValue::assign(RemoteAccessConfigurationValue const& other)
{
    checkThread("RemoteAccessConfigurationValue::assign");
    mStartedAs = other.mStartedAs;
    mRecordingHidden = other.mRecordingHidden;
    mAutomaticRecordingStart = other.mAutomaticRecordingStart;
    mAskForSupportPermissionByGuest = other.mAskForSupportPermissionByGuest;
    mIoDevicePolicy = other.mIoDevicePolicy;
    mSessionEndPolicy = other.mSessionEndPolicy;
    mShowTaxameter = other.mShowTaxameter;
    mSessionStartCommentsRequested = other.mSessionStartCommentsRequested;
    mSessionEndCommentsRequested = other.mSessionEndCommentsRequested;
    mFirstGuestEnterCommentsRequested = other.mFirstGuestEnterCommentsRequested;
    mSessionLogPath = other.mSessionLogPath;
    mGenerateReport = other.mGenerateReport;
    mAutomaticActivateRKF = other.mAutomaticActivateRKF;
    mCloseSessionIfLastClientHasLeft = other.mCloseSessionIfLastClientHasLeft;
    mSessionComments = other.mSessionComments;
    mUseSessionPassword = other.mUseSessionPassword;
}

// The sequence of writes is the format, and it differs from the order in which the members are
// declared. Fields of a later version go at the end, behind everything an older reader knows.
void RemoteAccessConfigurationValue::serialize(sl::Message& message) const
{
    sl::Message::WriteComplexType record(message, "RemoteAccessConfigurationValue");
    message.WriteString(getVersion());
    message.WriteUnsignedInt(mStartedAs);
    message.WriteBool(mRecordingHidden);
    message.WriteUnsignedInt(mIoDevicePolicy);
    message.WriteUnsignedInt(mSessionEndPolicy);
    message.WriteBool(mShowTaxameter);
    message.WriteBool(mAskForSupportPermissionByGuest);
    message.WriteBool(mSessionStartCommentsRequested);
    message.WriteBool(mSessionEndCommentsRequested);
    message.WriteBool(mFirstGuestEnterCommentsRequested);
    message.WriteString(mSessionLogPath);
    message.WriteBool(mAutomaticActivateRKF);
    message.WriteBool(mGenerateReport);
    writeComments(message, mSessionComments);
    message.WriteBool(mUseSessionPassword);
    message.WriteBool(mCloseSessionIfLastClientHasLeft);
}

// The locals start with the current values, which is how a shorter record leaves the later
// settings alone. A "1.0" record, for example, ends after the consent flag, so the comments, the
// log path and the close flag are written back unchanged.
void RemoteAccessConfigurationValue::deserialize(sl::Message& message)
{
    uint32_t startedAs = mStartedAs;
    bool recordingHidden = mRecordingHidden;
    uint32_t ioDevicePolicy = mIoDevicePolicy;
    uint32_t sessionEndPolicy = mSessionEndPolicy;
    bool showTaxameter = mShowTaxameter;
    bool askForSupportPermissionByGuest = mAskForSupportPermissionByGuest;
    bool sessionStartCommentsRequested = mSessionStartCommentsRequested;
    bool sessionEndCommentsRequested = mSessionEndCommentsRequested;
    bool firstGuestEnterCommentsRequested = mFirstGuestEnterCommentsRequested;
    std::string sessionLogPath = mSessionLogPath;
    bool automaticActivateRKF = mAutomaticActivateRKF;
    bool generateReport = mGenerateReport;
    SessionComments sessionComments = mSessionComments;
    bool useSessionPassword = mUseSessionPassword;
    bool closeSessionIfLastClientHasLeft = mCloseSessionIfLastClientHasLeft;
    {
        sl::Message::ReadComplexType record(message);
        std::string versionText;
        message.ReadString(versionText);
        vorna::VersionInfo version;
        // The version text leads the record because it decides which of the reads below take
        // place.
        version.initMin(versionText);
        message.ReadUnsignedInt(startedAs);
        message.ReadBool(recordingHidden);
        message.ReadUnsignedInt(ioDevicePolicy);
        message.ReadUnsignedInt(sessionEndPolicy);
        message.ReadBool(showTaxameter);
        message.ReadBool(askForSupportPermissionByGuest);
        if (readsFrom(version, "1.1")) {
            message.ReadBool(sessionStartCommentsRequested);
            message.ReadBool(sessionEndCommentsRequested);
            message.ReadBool(firstGuestEnterCommentsRequested);
            message.ReadString(sessionLogPath);
            message.ReadBool(automaticActivateRKF);
            message.ReadBool(generateReport);
            // Replaces the whole map instead of merging: comments that are missing from the record
            // are gone afterwards.
            sessionComments = readComments(message);
            message.ReadBool(useSessionPassword);
        }
        if (readsFrom(version, "1.2"))
            message.ReadBool(closeSessionIfLastClientHasLeft);
    }
    // Checked after the block, when the record reader has been destroyed. On an error nothing has
    // been assigned yet, so the value keeps its earlier settings as a whole.
    if (message.GetReadError() != hx::NoError)
        return;
    mStartedAs = startedAs;
    mRecordingHidden = recordingHidden;
    mIoDevicePolicy = ioDevicePolicy;
    mSessionEndPolicy = sessionEndPolicy;
    mShowTaxameter = showTaxameter;
    mAskForSupportPermissionByGuest = askForSupportPermissionByGuest;
    mSessionStartCommentsRequested = sessionStartCommentsRequested;
    mSessionEndCommentsRequested = sessionEndCommentsRequested;
    mFirstGuestEnterCommentsRequested = firstGuestEnterCommentsRequested;
    mSessionLogPath = std::move(sessionLogPath);
    mAutomaticActivateRKF = automaticActivateRKF;
    mGenerateReport = generateReport;
    mSessionComments = std::move(sessionComments);
    mUseSessionPassword = useSessionPassword;
    mCloseSessionIfLastClientHasLeft = closeSessionIfLastClientHasLeft;
}

} // namespace application::dm
