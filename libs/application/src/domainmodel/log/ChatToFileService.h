// application::dm::ChatToFileService: the session log writer. It follows the chat of the support
// request (the inquiry chat) and the chat of the session, turns each new posting into entries of
// an XML document kept in memory ("SessionLog" / "Session" / entries in the order logged) and, after
// every change of either chat, writes the whole document to the session's log file. At the
// session's start it adds the session to the index of its log root ("sessions10.xml").
//
// Writing: each file is written to a fresh file beside it and renamed over the old one, so a
// reader, or a crash in the middle, finds the old or the new content whole, never a mix. An index
// that does not parse, has no "SessionLog" root, or would not read back once written (it refers to
// characters XML cannot carry), is kept aside under a new name and a new index begun. A failed
// write is logged; the document stays in memory and the next change writes it whole. Texts are
// written with U+FFFD for each byte XML cannot carry.
//
// Postings come from peers: one with fewer tokens than its entry reads is skipped and logged, and
// a second start or close event adds no second set of "Session" attributes (nor a second index
// entry). A session without a valid documentation folder (LogPaths::isValid) is written nowhere.
//
// Each posting is handled once: counters of the postings seen in each chat survive the chats'
// coalesced notifications, so ten postings between two notifications give ten entries and one
// rewrite. Lives on the domain model's thread; writes synchronously there; not locked.
#pragma once

#include "delegate/CallBack.h"
#include "domainmodel/DomainObject.h"
#include "domainmodel/session/Posting.h"
#include "xml/XmlDocument.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace application::dm {

class Chat;
class LogPaths;
class OwnerOfInquiryDescription;
class Session;

class ChatToFileService : public DomainObjectTraits<DomainObjectBehaviour::LocalObject>, public hx::delegate::CallBack {
public:
    ~ChatToFileService() override;

    static std::string type() { return "ChatToFileService"; }
    std::string getType() const override { return type(); }
    void onCreationDone() override;
    void onShutdownBegin() override;

    void set(SmartPtr<Session> const& session);
    // The inquiry chat, then the session chat.
    void set(std::pair<SmartPtr<Chat>, SmartPtr<Chat>> const& chats);
    void set(SmartPtr<OwnerOfInquiryDescription> const& owner);
    void set(std::shared_ptr<LogPaths> const& paths);

    SmartPtr<Chat> inquiryChat() const { return mInquiryChat; }
    SmartPtr<Chat> sessionChat() const { return mSessionChat; }

private:
    void onInquiryChatChanged();
    void onSessionChatChanged();
    void logPosting(Posting const& posting);
    bool hasTokensFor(Posting const& posting) const;

    void createRootNodes(xml::Document& document);
    void addDeclaration(xml::Document& document);
    void createSessionStartEntry(Posting const& posting);
    void createParticipantEntry(std::string const& name, std::string const& role);
    void createActivityEntry(Posting const& posting, std::string const& type);
    void createChatEntry(Posting const& posting);
    void createNoteEntry(Posting const& posting);
    void createDescriptionEntry(Posting const& posting);
    void createSysInfoEntry(Posting const& posting);
    void createRecordingEntry(Posting const& posting);
    void createUploadStartEntry(Posting const& posting);
    void createDownloadStartEntry(Posting const& posting);
    void createTransferFinishEntry(Posting const& posting);
    void addSessionDuration();
    xml::Node getOrCreateSessionNode();
    xml::Node appendElement(char const* name);
    std::string getSessionId() const;
    void appendAttributDetail(xml::Node node, char const* name, std::string const& value);
    void appendAttributIndex(xml::Node node, char const* name, std::string const& value);

    void writeXML_ToFile();
    void writeIndexFile(Posting const& start);
    void createIndexFileEntry(Posting const& start);
    hx::ErrorID handleIndexFileOpeningAndCreation(std::string& content);
    hx::ErrorID openIndexFile(std::string const& path, std::string& content);
    bool keepUnreadableIndexAside(std::string const& path);

    SmartPtr<Session> mSession;
    SmartPtr<Chat> mInquiryChat;
    SmartPtr<Chat> mSessionChat;
    SmartPtr<OwnerOfInquiryDescription> mOwner;
    std::vector<std::string> mDownloadNames;
    std::vector<std::string> mUploadNames;
    xml::Document mDocument;
    xml::Document mIndex;
    int32_t mInquiryPostingsSeen = 0;
    int32_t mSessionPostingsSeen = 0;
    std::shared_ptr<LogPaths> mPaths;
    bool mStartLogged = false;
    bool mDurationLogged = false;
};

} // namespace application::dm
