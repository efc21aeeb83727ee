// Fuzz target of the session documentation read back: the index of the log root
// ("sessions10.xml", which anybody who may write the log root may have edited) as the session log
// writer reads it back when a session starts, and the session log it writes from a peer's texts.
// The bytes up to the first zero byte are the index found in the log root; the bytes after it are
// a text the peer sends: its name in the start event and a note in the support request's chat.
// Oracle: nothing crashes; the index written afterwards reads back with the session's entry last,
// after every entry of the old index, or alone with the old bytes kept aside unchanged (always
// when they did not read as an index); the session log reads back with the peer's name as sent
// and the note as it is displayed; both files hold only characters an XML reader accepts.
#include "../tests/SessionDocumentation.h"

#include "domainmodel/inquiry/OwnerOfInquiryDescription.h"
#include "domainmodel/log/LogPaths.h"
#include "hx_test/FuzzWorker.h"
#include "xml/XmlDocument.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>

namespace {

using namespace application::dm;
using hx::test::fuzzRequire;
namespace fs = std::filesystem;

constexpr int64_t cSessionCreated = 1394183102;

std::string fileText(fs::path const& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Valid UTF-8 of characters XML 1.0 allows: tab, line feed, carriage return, U+0020-U+D7FF,
// U+E000-U+FFFD and U+10000-U+10FFFF.
bool xmlCharacters(std::string const& text)
{
    size_t i = 0;
    while (i < text.size()) {
        unsigned char const lead = static_cast<unsigned char>(text[i]);
        uint32_t code = 0;
        size_t length = 0;
        if (lead < 0x80) {
            code = lead;
            length = 1;
        } else if (lead >= 0xC2 && lead <= 0xDF) {
            code = lead & 0x1Fu;
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            code = lead & 0x0Fu;
            length = 3;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            code = lead & 0x07u;
            length = 4;
        } else {
            return false;
        }
        if (i + length > text.size())
            return false;
        for (size_t k = 1; k < length; ++k) {
            unsigned char const next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (next & 0x3Fu);
        }
        bool const shortest = length == 1 || (length == 2 && code >= 0x80) || (length == 3 && code >= 0x800)
            || (length == 4 && code >= 0x10000);
        bool const allowed = code == 0x09 || code == 0x0A || code == 0x0D || (code >= 0x20 && code <= 0xD7FF)
            || (code >= 0xE000 && code <= 0xFFFD) || (code >= 0x10000 && code <= 0x10FFFF);
        if (!shortest || !allowed)
            return false;
        i += length;
    }
    return true;
}

int sessionRefs(xml::Node root)
{
    int count = 0;
    for (xml::Node entry = root.child("SessionRef"); !entry.empty(); entry = entry.next("SessionRef"))
        ++count;
    return count;
}

// The session entries of a text that reads as an index, or -1.
int indexEntries(std::string const& text)
{
    if (text.empty())
        return 0;
    xml::Document index;
    if (index.parse(text.data(), text.size()) != 0 || index.child("SessionLog").empty())
        return -1;
    return sessionRefs(index.child("SessionLog"));
}

// The session's documentation as the session sets it up, over `root`.
struct Documented {
    Documented(application::service::DO_Repository& facade, fs::path const& root)
    {
        session = new application::test::DocumentedSession(DateTime(cSessionCreated, 0), "12345678", 754);
        inquiryChat = facade.createLocal_w_Name<Chat>("Chat~inquiry");
        sessionChat = facade.createLocal_w_Name<Chat>("Chat~session");
        poster = facade.createLocalSingleton<LogEventToChatService>(std::make_pair(inquiryChat, sessionChat));
        paths = std::make_shared<LogPaths>(root.string(), SmartPtr<Session>(session));
        writer = facade.createLocalSingleton<ChatToFileService>(paths, std::make_pair(inquiryChat, sessionChat),
            SmartPtr<Session>(session),
            SmartPtr<OwnerOfInquiryDescription>(new OwnerOfInquiryDescription("Anna", true)));
    }
    ~Documented()
    {
        writer->onShutdownBegin();
        poster->onShutdownBegin();
    }

    SmartPtr<application::test::DocumentedSession> session;
    SmartPtr<Chat> inquiryChat;
    SmartPtr<Chat> sessionChat;
    SmartPtr<LogEventToChatService> poster;
    std::shared_ptr<LogPaths> paths;
    SmartPtr<ChatToFileService> writer;
};

struct DocumentationFuzzing {
    DocumentationFuzzing()
    {
        std::string pattern = (fs::temp_directory_path() / "hx_documentation_fuzz.XXXXXX").string();
        fuzzRequire(mkdtemp(pattern.data()) != nullptr);
        root = pattern;
        hx::test::runOn(worker(), [this] {
            // Bound to the thread that makes it, as in the program: the model's thread.
            services = std::make_unique<::service::ServiceRepository>();
            facade.reset(application::service::DO_Repository::createIsolated_Repository(services.get()));
            auto& creator = facade->localRepo()->creator();
            creator.registerType<ChatImpl>();
            creator.registerType<ChatToFileService>();
            creator.registerType<LogEventToChatService>();
        });
    }
    static hx::test::Worker& worker() { return hx::test::fuzzWorker("session documentation"); }
    // Runs the step, then the change notifications it posted and those they posted.
    void step(std::function<void()> const& body)
    {
        hx::test::runOn(worker(), body);
        hx::test::runOn(worker(), [] {});
        hx::test::runOn(worker(), [] {});
    }

    fs::path root;
    unsigned inputs = 0;
    std::unique_ptr<::service::ServiceRepository> services;
    std::unique_ptr<application::service::DO_Repository> facade;
};

DocumentationFuzzing& documentation()
{
    static DocumentationFuzzing* fuzzing = nullptr;
    if (!fuzzing) {
        fuzzing = new DocumentationFuzzing();
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(fuzzing->root, ignored);
        });
    }
    return *fuzzing;
}

// The old index stays in the written one, or is kept aside unchanged beside a new one; one that
// does not read as an index is always kept aside.
void checkIndex(fs::path const& folder, std::string const& old, LogPaths const& paths)
{
    std::string const text = fileText(folder / "sessions10.xml");
    fuzzRequire(xmlCharacters(text));
    xml::Document index;
    fuzzRequire(index.parse(text.data(), text.size()) == 0);
    xml::Node const root = index.child("SessionLog");
    fuzzRequire(!root.empty());
    xml::Node last;
    for (xml::Node entry = root.child("SessionRef"); !entry.empty(); entry = entry.next("SessionRef"))
        last = entry;
    fuzzRequire(!last.empty() && paths.relativeLogFilePath() == last.attribute("SessionLink").defValue(""));
    bool kept = false;
    for (auto const& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().rfind("sessions10.xml.unreadable.", 0) == 0)
            kept = kept || fileText(entry.path()) == old;
    int const before = indexEntries(old);
    fuzzRequire(kept ? sessionRefs(root) == 1 : before >= 0 && sessionRefs(root) == before + 1);
}

// `note`: the display text of the note posted, its place markers filled.
void checkLog(LogPaths const& paths, std::string const& peerText, std::string const& note)
{
    std::string const text = fileText(paths.logFile().GetCanonicalPath());
    fuzzRequire(xmlCharacters(text));
    xml::Document log;
    fuzzRequire(log.parse(text.data(), text.size()) == 0);
    xml::Node const session = log.locate("SessionLog/Session");
    fuzzRequire(!session.empty());
    if (xmlCharacters(peerText))
        fuzzRequire(peerText == session.attribute("HostName").defValue(""));
    bool noted = false;
    for (xml::Node entry = session.child("UserActivity"); !entry.empty(); entry = entry.next("UserActivity"))
        noted = noted
            || (std::strcmp(entry.attribute("Type").defValue(""), "InquiryNote") == 0
                && (!xmlCharacters(note) || note == entry.attribute("Activity").defValue("")));
    fuzzRequire(noted);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size)
{
    if (size > 65536)
        return 0;
    std::string const bytes(reinterpret_cast<char const*>(data), size);
    size_t const split = bytes.find('\0');
    std::string const oldIndex = bytes.substr(0, split);
    std::string const peerText = split == std::string::npos ? std::string() : bytes.substr(split + 1);

    DocumentationFuzzing& fuzzing = documentation();
    fs::path const folder = fuzzing.root / std::to_string(++fuzzing.inputs);
    fs::create_directories(folder);
    std::ofstream(folder / "sessions10.xml", std::ios::binary) << oldIndex;

    std::unique_ptr<Documented> documented;
    fuzzing.step([&] {
        documented = std::make_unique<Documented>(*fuzzing.facade, folder);
        documented->paths->createLogDirectory();
        documented->poster->log({ LOG_SESSION_START, { peerText, "ROLE_SUPPORTER" } });
    });
    fuzzing.step([&] { documented->inquiryChat->postChat("Bob", "UserIdentity~bob", peerText); });
    hx::test::runOn(fuzzing.worker(), [&] {
        checkIndex(folder, oldIndex, *documented->paths);
        ChatRecord const notes = documented->inquiryChat->getChatRecord();
        fuzzRequire(!notes.empty());
        checkLog(*documented->paths, peerText, notes.rbegin()->second->postingText());
        documented.reset();
    });
    std::error_code ignored;
    fs::remove_all(folder, ignored);
    return 0;
}
