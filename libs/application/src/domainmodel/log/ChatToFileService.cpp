/*
 * Turns the postings of an inquiry chat and a session chat into an XML session log and enters the
 * session in an index file. The setters have to run before onCreationDone, which builds the root
 * nodes and then subscribes to both chats. On a change the handlers go through the chat record,
 * skip the postings already counted, append elements to mDocument and write the log file anew as a
 * whole. The first session start also reads the index, extends it in mIndex and replaces it.
 * Entries depend on tokens whose number hasTokensFor checks beforehand.
 */
#include "domainmodel/log/ChatToFileService.h"

#include "FullLog.h"
#include "domainmodel/Identity.h"
#include "domainmodel/LogID.h"
#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogPaths.h"
#include "domainmodel/session/Chat.h"
#include "domainmodel/session/Session.h"
#include "io/unix/WriteAll.h"
#include "time/Time.h"

#include <QCoreApplication>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace application::dm {

namespace {

// The names up to the inquiry note are values of the Type attribute, the following ones attribute
// names. They are part of the written format, so a changed string changes what readers of existing
// logs have to look for.
constexpr char cSupportTypeName[] = "SupportAndPresentationMode";
constexpr char cFileTransferTypeName[] = "FileTransfer";
constexpr char cSessionTypeName[] = "SessionAndUsers";
constexpr char cSystemInfoTypeName[] = "SystemInformation";
constexpr char cChatMessageTypeName[] = "SupportMessage";
constexpr char cInquiryNoteTypeName[] = "InquiryNote";
constexpr char cVersionAttributeName[] = "version";
constexpr char cEncodingAttributeName[] = "encoding";
constexpr char cLangAttributeName[] = "lang";
constexpr char cHostNameAttributeName[] = "HostName";
constexpr char cStartTimeAttributeName[] = "StartTime";
constexpr char cSessionIdAttributeName[] = "SessionID";
constexpr char cStartTimeZoneOffsetAttributeName[] = "StartTimeZoneOffset";
constexpr char cSessionLinkAttributeName[] = "SessionLink";
constexpr char cDurationAttributeName[] = "Duration";
constexpr char cUserNameAttributeName[] = "UserName";
constexpr char cSysInfoLinkAttributeName[] = "SysInfoLink";
constexpr char cRecordingLinkAttributeName[] = "Link";
constexpr char cRecordingMovieAttributeName[] = "Movie";
constexpr char cRecordingFileSizeAttributeName[] = "Size";
constexpr char cNameAttributeName[] = "Name";
constexpr char cRoleAttributeName[] = "Role";
constexpr char cSenderAttributeName[] = "Sender";
constexpr char cReceiverAttributeName[] = "Receiver";
constexpr char cDateTimeAttributeName[] = "DateTime";
constexpr char cDescriptionAttributeName[] = "Description";
constexpr char cIndexAttributeName[] = "Index";
constexpr char cActivityAttributeName[] = "Activity";
constexpr char cTypeAttributeName[] = "Type";

// Log and index share this root name; writeIndexFile sets aside an index that has no such root.
constexpr char cRootElementName[] = "SessionLog";
constexpr char cSessionElementName[] = "Session";

// An index past this is not read: it is kept aside like one that does not parse.
constexpr std::uintmax_t cMaxIndexBytes = 64u << 20;

// The text with every byte that XML cannot carry replaced by U+FFFD: a byte outside a valid UTF-8
// sequence, a control character but tab, line feed and carriage return, U+FFFE and U+FFFF. Peers
// send the texts; raw, one such byte makes the whole file unreadable to an XML reader.
std::string xmlCharactersOf(std::string const& text)
{
    static constexpr char cReplacement[] = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        unsigned char const lead = static_cast<unsigned char>(text[i]);
        // The lead byte fixes the length of the sequence. 0xC0 and 0xC1 could begin nothing but
        // overlong forms, and bytes from 0xF5 on lie beyond U+10FFFF; they get 0, as does a
        // continuation byte without a lead.
        size_t length = lead < 0x80        ? 1
            : lead >= 0xC2 && lead <= 0xDF ? 2
            : lead >= 0xE0 && lead <= 0xEF ? 3
            : lead >= 0xF0 && lead <= 0xF4 ? 4
                                           : 0;
        // Masks the length bits off the lead byte. For 0xC3 0xA4 the length is 2, the mask 0x1F
        // and the start value 3; the loop then makes (3 << 6) | 0x24 = 0xE4. For length 0 the
        // value is meaningless, but that case is refused below.
        uint32_t code = length == 1 ? lead : lead & (0x7Fu >> length);
        for (size_t k = 1; k < length; ++k) {
            // Past the end a zero stands in, which is no continuation byte. A sequence cut off by
            // the end of the text is thus refused without reading outside it.
            unsigned char const next = i + k < text.size() ? static_cast<unsigned char>(text[i + k]) : 0;
            if ((next & 0xC0) != 0x80) {
                length = 0;
                break;
            }
            code = (code << 6) | (next & 0x3Fu);
        }
        // Refuses overlong forms: 0xE0 0x80 0xAF decodes to 0x2F, which is below 0x800 and so did
        // not need three bytes. It also refuses four-byte values above U+10FFFF.
        bool const shortest = length == 1 || (length == 2 && code >= 0x80) || (length == 3 && code >= 0x800)
            || (length == 4 && code >= 0x10000 && code <= 0x10FFFF);
        // The gap between 0xD800 and 0xE000 leaves out the surrogates, which are no characters on
        // their own; 0xED 0xA0 0x80 decodes to 0xD800 and is refused.
        bool const allowed = code == 0x09 || code == 0x0A || code == 0x0D || (code >= 0x20 && code < 0xD800)
            || (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
        if (length == 0 || !shortest || !allowed) {
            out.append(cReplacement);
            // Advances one byte rather than the assumed length, so valid text right after the
            // damage survives. 0xE2 0x82 followed by 'A' gives two replacement characters and then
            // the 'A'.
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    return out;
}

// Whether the index, written as it is, reads back. The parser takes character references to
// characters XML cannot carry ("&#0;") and control bytes, which the printer then writes raw: such an
// index, extended and written, would read back truncated or not at all.
bool indexReadsBack(xml::Document const& index)
{
    std::string text;
    index.print(text, true);
    xml::Document again;
    // Text that the filter leaves unchanged holds nothing XML forbids; the second parse then shows
    // that its structure survives printing.
    return xmlCharactersOf(text) == text && again.parse(text.data(), text.size()) == 0;
}

std::string postingTime(Posting const& posting)
{
    return posting.time().toSessionLogFormat(false);
}

// Token n counted from 1; the caller has checked the count.
std::string const& token(Posting const& posting, size_t n)
{
    return posting.tokens()[n - 1];
}

// Writes the text to a fresh file in the target's folder and renames it over the target: readers
// and a crash see the old or the new content whole. The file keeps the mode a plain create gives.
bool replaceFileContent(std::string const& target, std::string const& text)
{
    std::filesystem::path const targetPath(target);
    // The temporary file lies beside its target because a rename is atomic within one file system.
    // For a target log.xml the pattern is .log.xml.XXXXXX, and mkostemp puts the real name into
    // the pattern itself.
    std::string name(1, '.');
    name.append(targetPath.filename().string()).append(".XXXXXX");
    std::string pattern = (targetPath.parent_path() / name).string();
    int const fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    // mkostemp creates the file readable by its owner alone; without the mode change other
    // accounts could not read the result after the rename.
    bool const written = hx::io::writeAll(fd, text.data(), text.size()) && ::fchmod(fd, 0644) == 0;
    // Closed whether or not the write succeeded, so the descriptor is not leaked. A failing close
    // counts as a failed write, and the target then stays as it was.
    bool const closed = ::close(fd) == 0;
    if (written && closed && std::rename(pattern.c_str(), target.c_str()) == 0)
        return true;
    ::unlink(pattern.c_str());
    // Reached after the temporary file has been removed; the old content of the target is
    // untouched.
    return false;
}

} // namespace

ChatToFileService::~ChatToFileService()
{
    // The chats must not call into this object while it is being destroyed, so it is disconnected
    // before the shutdown is made up for.
    disconnect_all();
    if (!isShutdownBegun())
        DomainObjectTraits::onShutdownBegin();
}

void ChatToFileService::set(SmartPtr<Session> const& session)
{
    mSession = session;
}

void ChatToFileService::set(std::pair<SmartPtr<Chat>, SmartPtr<Chat>> const& chats)
{
    // The order within the pair matters: the first chat yields notes, the second the session's
    // entries.
    mInquiryChat = chats.first;
    mSessionChat = chats.second;
}

void ChatToFileService::set(SmartPtr<OwnerOfInquiryDescription> const& owner)
{
    mOwner = owner;
}

void ChatToFileService::set(std::shared_ptr<LogPaths> const& paths)
{
    mPaths = paths;
}

void ChatToFileService::onCreationDone()
{
    // Has to come before the subscriptions, since the first notification already appends elements
    // below the root.
    createRootNodes(mDocument);
    // Subscribing notifies once, so postings made before this service existed are logged too.
    if (mInquiryChat)
        mInquiryChat->onChangesNotify(this, &ChatToFileService::onInquiryChatChanged);
    if (mSessionChat)
        mSessionChat->onChangesNotify(this, &ChatToFileService::onSessionChatChanged);
    DomainObjectTraits::onCreationDone();
}

void ChatToFileService::onShutdownBegin()
{
    disconnect_all();
    DomainObjectTraits::onShutdownBegin();
}

// Takes the new postings of the inquiry chat into the log as notes. The position in the record
// decides what is new: with 3 seen and 5 in the record, positions 0 to 2 are skipped, 3 and 4
// handled, and the counter ends at 5. This relies on new postings standing behind the known ones.
void ChatToFileService::onInquiryChatChanged()
{
    checkThread("ChatToFileService::onInquiryChatChanged");
    ChatRecord const record = mInquiryChat->getChatRecord();
    if (record.empty())
        return;
    int32_t index = 0;
    for (auto const& [key, posting] : record) {
        if (index++ < mInquiryPostingsSeen)
            continue;
        // Postings of another kind yield no note but are still counted, or the counter would no
        // longer match the positions.
        if (posting->type() == CHAT)
            createNoteEntry(*posting);
        ++mInquiryPostingsSeen;
    }
    // Written once after the loop, so a long record costs one file replacement instead of one per
    // posting.
    writeXML_ToFile();
}

void ChatToFileService::onSessionChatChanged()
{
    checkThread("ChatToFileService::onSessionChatChanged");
    ChatRecord const record = mSessionChat->getChatRecord();
    if (record.empty())
        return;
    int32_t index = 0;
    for (auto const& [key, posting] : record) {
        if (index++ < mSessionPostingsSeen)
            continue;
        logPosting(*posting);
        // Counted even if logPosting skipped it: a posting with too few tokens is reported once,
        // not again at the next change.
        ++mSessionPostingsSeen;
    }
    writeXML_ToFile();
}

// Tells whether the accesses by number in the entry methods stay within the token list. A
// participant posting needs 2 tokens, so 3 must be present: name, role and the trailing id.
bool ChatToFileService::hasTokensFor(Posting const& posting) const
{
    // Every posting carries one trailing number after the tokens its entry reads.
    size_t needed = 0;
    if (posting.type() == COMMENT) {
        needed = 3;
    } else if (posting.type() == LOG) {
        // The last token selects the log id. An empty list is given an empty string in its place,
        // since back() on an empty vector is undefined.
        switch (logIdFromToken(posting.tokens().empty() ? std::string() : posting.tokens().back())) {
        case LOG_FILE_TRANSFER_UPLOAD_START:
        case LOG_FILE_TRANSFER_DOWNLOAD_START:
        case LOG_SESSION_START:
            needed = 1;
            break;
        case LOG_FILE_TRANSFER_FINISHED:
        case LOG_SESSION_PARTICIPANT_ADDED:
        case LOG_RECORDING_STOPPED:
            needed = 2;
            break;
        case LOG_SESSION_SYSTEM_INFO_FINISH:
            needed = 3;
            break;
        // Other ids read no token of their own, yet the id itself must be there: needed stays 0
        // and at least one token is demanded.
        default:
            break;
        }
    } else {
        // Chat postings and unknown kinds are not read by token number, so an empty list is fine
        // for them.
        return true;
    }
    return posting.tokens().size() >= needed + 1;
}

// Maps one session posting to its elements. Most log ids give a plain activity entry; some add an
// element with details before it.
void ChatToFileService::logPosting(Posting const& posting)
{
    // Must come first: token() and back() below do not check the list themselves.
    if (!hasTokensFor(posting)) {
        HX_LOG(LogError) << "posting of kind " << posting.type() << " with " << posting.tokens().size()
                         << " tokens skipped: too few for its entry" << std::endl;
        return;
    }
    switch (posting.type()) {
    case CHAT:
        createChatEntry(posting);
        return;
    case COMMENT:
        createDescriptionEntry(posting);
        return;
    case LOG:
        break;
    default:
        return;
    }
    switch (logIdFromToken(posting.tokens().back())) {
    case LOG_FILE_TRANSFER_UPLOAD_START:
        // Just remembers the name; the file element is made when the transfer finishes and its
        // partner is known.
        createUploadStartEntry(posting);
        createActivityEntry(posting, cFileTransferTypeName);
        break;
    case LOG_FILE_TRANSFER_DOWNLOAD_START:
        createDownloadStartEntry(posting);
        createActivityEntry(posting, cFileTransferTypeName);
        break;
    case LOG_FILE_TRANSFER_FINISHED:
        createTransferFinishEntry(posting);
        createActivityEntry(posting, cFileTransferTypeName);
        break;
    case LOG_SESSION_START:
        createSessionStartEntry(posting);
        break;
    case LOG_SESSION_CLOSE:
        // The duration goes onto the session element, while the closing itself becomes an activity
        // like others.
        addSessionDuration();
        createActivityEntry(posting, cSupportTypeName);
        break;
    case LOG_SESSION_PARTICIPANT_ADDED:
        createParticipantEntry(token(posting, 1), token(posting, 2));
        createActivityEntry(posting, cSessionTypeName);
        break;
    case LOG_SESSION_PARTICIPANT_LEFT_NEW_CASE:
    case LOG_SESSION_PARTICIPANT_LEFT:
    case LOG_SESSION_PARTICIPANT_KICK:
        createActivityEntry(posting, cSessionTypeName);
        break;
    case LOG_SESSION_REQUEST_SUPPORTER:
    case LOG_SESSION_REQUEST_SUPPORTER_DENIED_CANCELED:
    case LOG_SESSION_REQUEST_SUPPORTER_DENIED_TIMED_OUT:
    case LOG_SESSION_RH_ACCESS_REQUEST:
    case LOG_SESSION_PRESENT_REQUEST:
    case LOG_SESSION_PRESENT_START:
    case LOG_SESSION_PRESENT_DENIED:
    case LOG_SESSION_PRESENT_STOP:
    case LOG_SESSION_CONTROL_START:
    case LOG_SESSION_CONTROL_STOP:
    case LOG_SESSION_CONTROL_STOP_OF_OTHER:
    case LOG_RECORDING_STARTED:
    case LOG_RECORDING_PAUSED:
    case LOG_RECORDING_CONTINUE:
        createActivityEntry(posting, cSupportTypeName);
        break;
    case LOG_SESSION_SYSTEM_INFO_START_BY_OWNER:
    case LOG_SESSION_SYSTEM_INFO_START_BY_PARTICIPANT:
    case LOG_SESSION_SYSTEM_INFO_FINISH_W_ERROR:
        createActivityEntry(posting, cSystemInfoTypeName);
        break;
    case LOG_SESSION_SYSTEM_INFO_FINISH:
        createSysInfoEntry(posting);
        createActivityEntry(posting, cSystemInfoTypeName);
        break;
    case LOG_RECORDING_STOPPED:
        createRecordingEntry(posting);
        createActivityEntry(posting, cSupportTypeName);
        break;
    // An id without a case leaves no trace in the log, though its posting still counts as seen.
    default:
        break;
    }
}

// Starts either document afresh, mDocument or mIndex. Nodes and attributes are allocated from the
// document they are put into.
void ChatToFileService::createRootNodes(xml::Document& document)
{
    // Clears out whatever an earlier parse left behind, which matters when an unreadable index is
    // replaced by a new one.
    document.emptyDocument();
    // XML allows the declaration nowhere but at the very start, so it is appended before the root.
    addDeclaration(document);
    xml::Node root = document.allocateNode(xml::NODE_ELEMENT, cRootElementName, nullptr);
    root.append(document.allocateAttribute(cLangAttributeName, "de-DE"));
    document.append(root);
}

void ChatToFileService::addDeclaration(xml::Document& document)
{
    xml::Node declaration = document.allocateNode(xml::NODE_DECLARATION, nullptr, nullptr);
    declaration.append(document.allocateAttribute(cVersionAttributeName, "1.0"));
    declaration.append(document.allocateAttribute(cEncodingAttributeName, "UTF-8"));
    document.append(declaration);
}

// Needs session and owner to be set. A further start posting in the same session adds a
// participant and an activity again, but neither new session attributes nor a second index entry.
void ChatToFileService::createSessionStartEntry(Posting const& posting)
{
    bool const first = !mStartLogged;
    mStartLogged = true;
    // An XML element may carry an attribute name once, so host, start time and id are written at
    // the first start alone.
    if (first) {
        xml::Node session = getOrCreateSessionNode();
        appendAttributDetail(session, cHostNameAttributeName, token(posting, 1));
        appendAttributDetail(session, cStartTimeAttributeName, mSession->creationTime().toSessionLogFormat(false));
        appendAttributDetail(session, cSessionIdAttributeName, getSessionId());
    }
    createParticipantEntry(mOwner->displayName(), mOwner->isSupporter() ? "ROLE_SUPPORTER" : "ROLE_CLIENT");
    createActivityEntry(posting, cSupportTypeName);
    // Comes after the log entries, but the log file itself is written later, when the chat handler
    // has finished its loop.
    if (first)
        writeIndexFile(posting);
}

void ChatToFileService::createParticipantEntry(std::string const& name, std::string const& role)
{
    xml::Node entry = appendElement("Participant");
    appendAttributDetail(entry, cNameAttributeName, name);
    appendAttributDetail(entry, cRoleAttributeName, role);
}

void ChatToFileService::createActivityEntry(Posting const& posting, std::string const& type)
{
    xml::Node entry = appendElement("UserActivity");
    // Activities are entered under the owner's name; chat messages and notes carry the author of
    // the posting instead.
    appendAttributDetail(entry, cNameAttributeName, mOwner->displayName());
    appendAttributDetail(entry, cActivityAttributeName, posting.postingText());
    appendAttributDetail(entry, cTypeAttributeName, type);
    appendAttributDetail(entry, cDateTimeAttributeName, postingTime(posting));
}

void ChatToFileService::createChatEntry(Posting const& posting)
{
    // The message's own text stays out of the documentation.
    xml::Node entry = appendElement("UserActivity");
    appendAttributDetail(entry, cNameAttributeName, posting.author());
    // A fixed phrase takes the place of the message. Qt returns this source text itself if no
    // translation is installed for it.
    appendAttributDetail(entry, cActivityAttributeName,
        QCoreApplication::translate("QObject", "Nachricht gesendet", "SessionLog").toStdString());
    appendAttributDetail(entry, cTypeAttributeName, cChatMessageTypeName);
    appendAttributDetail(entry, cDateTimeAttributeName, postingTime(posting));
}

void ChatToFileService::createNoteEntry(Posting const& posting)
{
    xml::Node entry = appendElement("UserActivity");
    appendAttributDetail(entry, cNameAttributeName, posting.author());
    // Unlike a chat message of the session, a note is logged with its full text.
    appendAttributDetail(entry, cActivityAttributeName, posting.postingText());
    appendAttributDetail(entry, cTypeAttributeName, cInquiryNoteTypeName);
    appendAttributDetail(entry, cDateTimeAttributeName, postingTime(posting));
}

void ChatToFileService::createDescriptionEntry(Posting const& posting)
{
    xml::Node entry = appendElement("SessionDescription");
    appendAttributDetail(entry, cNameAttributeName, token(posting, 1));
    // The tokens arrive as name, index, description, so the third is written before the second.
    appendAttributDetail(entry, cDescriptionAttributeName, token(posting, 3));
    appendAttributDetail(entry, cIndexAttributeName, token(posting, 2));
}

void ChatToFileService::createSysInfoEntry(Posting const& posting)
{
    xml::Node entry = appendElement("SysInfo");
    // The first token is required by the count but not used here; link and user name are the
    // second and third.
    appendAttributDetail(entry, cSysInfoLinkAttributeName, token(posting, 2));
    appendAttributDetail(entry, cUserNameAttributeName, token(posting, 3));
}

void ChatToFileService::createRecordingEntry(Posting const& posting)
{
    xml::Node entry = appendElement("SessionRecording");
    // The file names come from the log paths; the posting contributes just duration and size.
    appendAttributDetail(entry, cRecordingLinkAttributeName, mPaths->recordingWrapperFileName());
    appendAttributDetail(entry, cRecordingMovieAttributeName, mPaths->recordingSWF_FileName());
    appendAttributDetail(entry, cDateTimeAttributeName, postingTime(posting));
    appendAttributDetail(entry, cDurationAttributeName, token(posting, 1));
    appendAttributDetail(entry, cRecordingFileSizeAttributeName, token(posting, 2));
}

void ChatToFileService::createUploadStartEntry(Posting const& posting)
{
    // A name started twice is kept twice, so that two finishes can be matched to it.
    mUploadNames.push_back(token(posting, 1));
}

void ChatToFileService::createDownloadStartEntry(Posting const& posting)
{
    mDownloadNames.push_back(token(posting, 1));
}

// Pairs a finished transfer with its start by file name, since the finish posting does not say
// which direction it had. The list in which the name is found decides who is sender and who is
// receiver.
void ChatToFileService::createTransferFinishEntry(Posting const& posting)
{
    std::string const& name = token(posting, 1);
    std::string const& other = token(posting, 2);
    auto const takeName = [&name](std::vector<std::string>& names) {
        auto const found = std::find(names.begin(), names.end(), name);
        if (found == names.end())
            return false;
        // Takes out one occurrence. With a.txt uploaded twice, the first finish leaves one a.txt
        // for the second.
        names.erase(found);
        return true;
    };
    char const* element = nullptr;
    std::string sender;
    std::string receiver;
    // Uploads are tried first, so a name waiting in both lists is finished as a sent file, and the
    // next finish of that name as a received one.
    if (takeName(mUploadNames)) {
        element = "SentFile";
        sender = mOwner->displayName();
        receiver = other;
    } else if (takeName(mDownloadNames)) {
        element = "ReceivedFile";
        sender = other;
        receiver = mOwner->displayName();
    } else {
        // No start was seen for this name, so the direction is unknown and no file element is
        // made. logPosting still adds the activity.
        HX_LOG(LogError) << "Unbekannter Transfer abgeschlossen!! " << name << std::endl;
        return;
    }
    xml::Node entry = appendElement(element);
    appendAttributDetail(entry, cSenderAttributeName, sender);
    appendAttributDetail(entry, cReceiverAttributeName, receiver);
    appendAttributDetail(entry, cNameAttributeName, name);
    appendAttributDetail(entry, cDateTimeAttributeName, postingTime(posting));
}

void ChatToFileService::addSessionDuration()
{
    // A second close must not append another Duration, as a repeated attribute would make the file
    // invalid XML. The value of the first close stays.
    if (mDurationLogged)
        return;
    mDurationLogged = true;
    appendAttributDetail(getOrCreateSessionNode(), cDurationAttributeName, std::to_string(mSession->durationSec()));
}

// Creates the session element on first need. Notes from the inquiry chat can come before the
// session start, so whichever entry is first creates it, and later ones find it again.
xml::Node ChatToFileService::getOrCreateSessionNode()
{
    xml::Node root = mDocument.child(cRootElementName);
    xml::Node session = root.child(cSessionElementName);
    if (session.empty()) {
        session = mDocument.allocateNode(xml::NODE_ELEMENT, cSessionElementName, nullptr);
        root.append(session);
    }
    return session;
}

xml::Node ChatToFileService::appendElement(char const* name)
{
    xml::Node entry = mDocument.allocateNode(xml::NODE_ELEMENT, name, nullptr);
    // Hung into the tree before it has attributes; callers fill it through the returned handle.
    getOrCreateSessionNode().append(entry);
    return entry;
}

std::string ChatToFileService::getSessionId() const
{
    return Identity(mSession->sessionNameIdentity()).name();
}

void ChatToFileService::appendAttributDetail(xml::Node node, char const* name, std::string const& value)
{
    // Cleaned here so that no entry method can forget it. A zero byte is replaced as well, so
    // c_str() does not cut the value short.
    node.append(mDocument.allocateAttribute(name, xmlCharactersOf(value).c_str()));
}

void ChatToFileService::appendAttributIndex(xml::Node node, char const* name, std::string const& value)
{
    // The counterpart for index entries: the attribute has to come from mIndex, the document that
    // owns the node.
    node.append(mIndex.allocateAttribute(name, xmlCharactersOf(value).c_str()));
}

void ChatToFileService::writeXML_ToFile()
{
    // Without valid paths nothing is written, but the entries stay in mDocument and go out with
    // the first write that has a path.
    if (!mPaths || !mPaths->isValid())
        return;
    std::string const path = mPaths->logFile().GetCanonicalPath();
    std::string text;
    mDocument.print(text, true);
    if (!replaceFileContent(path, text))
        HX_LOG(LogError) << "Kann " << path << " nicht zum schreiben des Sitzungsprotokolls öffnen!" << std::endl;
}

// Adds this session to the index by reading, extending and replacing it. An index that cannot be
// used is moved aside first; if that fails, the session goes without an entry and the old file is
// not overwritten.
void ChatToFileService::writeIndexFile(Posting const& start)
{
    if (!mPaths || !mPaths->isValid())
        return;
    std::string content;
    if (handleIndexFileOpeningAndCreation(content) != hx::NoError)
        return;
    std::string const path = mPaths->indexFile().GetCanonicalPath();
    // Empty content means a new index: there was none, it has no bytes, or it was too large and
    // has been moved away.
    if (content.empty()) {
        createRootNodes(mIndex);
    } else if (mIndex.parse(content.data(), content.size()) != 0 || mIndex.child(cRootElementName).empty()
        || !indexReadsBack(mIndex)) {
        // Returning here is what protects the old index, because replaceFileContent below would
        // rename over it.
        if (!keepUnreadableIndexAside(path))
            return;
        createRootNodes(mIndex);
    }
    createIndexFileEntry(start);
    std::string text;
    mIndex.print(text, true);
    if (!replaceFileContent(path, text))
        HX_LOG(LogError) << "Kann " << path << " nicht öffnen!" << std::endl;
}

void ChatToFileService::createIndexFileEntry(Posting const& start)
{
    xml::Node entry = mIndex.allocateNode(xml::NODE_ELEMENT, "SessionRef", nullptr);
    appendAttributIndex(entry, cHostNameAttributeName, token(start, 1));
    appendAttributIndex(entry, cStartTimeAttributeName, mSession->creationTime().toSessionLogFormat(false));
    // The same id as on the session element of the log, so that entry and log can be matched.
    appendAttributIndex(entry, cSessionIdAttributeName, getSessionId());
    appendAttributIndex(entry, cStartTimeZoneOffsetAttributeName, std::to_string(hx::time::gettimezoneoffset()));
    // A relative link keeps working if the whole log folder is moved.
    appendAttributIndex(entry, cSessionLinkAttributeName, mPaths->relativeLogFilePath());
    mIndex.child(cRootElementName).append(entry);
}

hx::ErrorID ChatToFileService::handleIndexFileOpeningAndCreation(std::string& content)
{
    hx::io::Path const index = mPaths->indexFile();
    std::string const path = index.GetCanonicalPath();
    // Content left empty together with NoError tells writeIndexFile to begin a new index.
    content.clear();
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        // The index is begun in the log root, which the session's folder lies in.
        if (mPaths->createLogDirectory() != hx::NoError) {
            HX_LOG(LogError) << "Kann " << path << " nicht öffnen!" << std::endl;
            return hx::hx_CouldNotCreateFile;
        }
        return hx::NoError;
    }
    return openIndexFile(path, content);
}

// Reads an existing index into content. An error return means that the index is left as it is and
// gets no entry.
hx::ErrorID ChatToFileService::openIndexFile(std::string const& path, std::string& content)
{
    std::error_code error;
    std::uintmax_t const size = std::filesystem::file_size(path, error);
    if (error) {
        HX_LOG(LogError) << "Kann " << path << " nicht öffnen!" << std::endl;
        return hx::hx_CouldNotReadFile;
    }
    // The limit is 67108864 bytes, and a file of exactly that size is still read. The test comes
    // before the resize, so a huge file does not claim memory of its size.
    if (size > cMaxIndexBytes) {
        // Too large to be ours: kept like an index that does not parse.
        return keepUnreadableIndexAside(path) ? hx::NoError : hx::hx_CouldNotReadFile;
    }
    // With O_NOFOLLOW the open fails if the index path itself is a symbolic link; the session then
    // gets no index entry.
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        HX_LOG(LogError) << "Kann " << path << " nicht öffnen!" << std::endl;
        return hx::hx_CouldNotReadFile;
    }
    content.resize(size_t(size));
    size_t got = 0;
    while (got < content.size()) {
        // A read may deliver fewer bytes than asked for, so the loop goes on from the position
        // reached.
        ssize_t const n = ::read(fd, content.data() + got, content.size() - got);
        // Interrupted by a signal before any byte arrived, which is no failure; the same read is
        // tried again.
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        got += size_t(n);
    }
    ::close(fd);
    // Cuts off the zero bytes that resize put in if the file became shorter after its size was
    // taken.
    content.resize(got);
    return hx::NoError;
}

bool ChatToFileService::keepUnreadableIndexAside(std::string const& path)
{
    // Never destroyed: the old index stays beside the new one under a name of its own.
    std::string aside = path + ".unreadable.XXXXXX";
    // Creates an empty file to reserve a unique name, which the rename then replaces. Indexes set
    // aside earlier are thus not overwritten.
    int const fd = ::mkostemp(aside.data(), O_CLOEXEC);
    bool const reserved = fd >= 0 && ::close(fd) == 0;
    if (!reserved || std::rename(path.c_str(), aside.c_str()) != 0) {
        HX_LOG(LogError) << "cannot keep the unreadable index " << path << " aside, errno " << errno
                         << "; the session gets no index entry" << std::endl;
        // Removes the reserved empty file after a failed rename; with no descriptor there is
        // nothing to remove.
        if (fd >= 0)
            ::unlink(aside.c_str());
        return false;
    }
    HX_LOG(LogError) << "the index " << path << " does not read as an index; kept as " << aside << std::endl;
    return true;
}

} // namespace application::dm
