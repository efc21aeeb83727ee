// The shared-property home with its file, its files in a temporary folder (HOME, XDG_DATA_HOME):
// local saves and loads and what a replica across a channel sees of them, the refusal of a peer's persistence requests,
// and a scheduled save handed to the platform service, played by a second RPC server under the service's channel name.
// No server has a working thread, so in-process calls run through on the calling thread.
#include "depreciated/messaging/SharedPropertyServer.h"
#include "depreciated/messaging/SharedPropertyClientProxy.h"

#include "Reflection.h"
#include "hx_test/Eventually.h"
#include "hx_test/TestSupport.h"
#include "io/Path.h"
#include "presentation/RPC_Server.h"
#include "presentation/SerializationContext.h"
#include "presentation/TypeRepository.h"
#include "transport/SourceSinkConnector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace shared_property_server_test {

namespace fs = std::filesystem;
using namespace std::string_literals;
using service::messaging::DataFormat;
using service::messaging::PersistenceOptions;
using service::messaging::SharedPropertyClientProxy;
using service::messaging::SharedPropertyRMI;
using service::messaging::SharedPropertyServer;
using service::messaging::SlotContent;
using service::messaging::SlotEntry;
using service::messaging::SlotMap;

hx::mem::MemoryAtomList atoms(std::string const& bytes)
{
    // The length is passed explicitly, so zero bytes inside the string count as content and do not
    // end it.
    return hx::mem::MemoryAtomList(bytes.data(), uint32_t(bytes.size()));
}

std::string textOf(hx::mem::MemoryAtomList const& list)
{
    // The string gets its full size before the copy, since the copy writes into its buffer. A
    // terminating zero in the list stays in the result, which lets the tests tell a stored string
    // from text read out of a file.
    std::string bytes(list.size(), '\0');
    list.copy(bytes.data());
    return bytes;
}

// "name=format:text|binary;" per slot, in map order.
std::string describe(SlotMap const& slots)
{
    // A string slot keyFrames holding 1,2,3 comes out as "keyFrames=3:1,2,3\0|;": format 3, the
    // text with its terminating zero, and nothing after the bar because there is no binary part.
    std::string text;
    for (auto const& [name, slot] : slots)
        text += name + "=" + std::to_string(int(slot.first)) + ":" + textOf(slot.second.first) + "|"
            + textOf(slot.second.second) + ";";
    return text;
}

std::string slotsOf(SharedPropertyRMI const& object)
{
    // The read lock stays held until the text is complete, so the description shows one state of
    // the slots even if a request changes them meanwhile.
    hx::threading::ScopedReadLock lock(&object);
    return describe(object.mSlots);
}

// A replica that notes the persistence answers it is handed.
class NotingClient : public SharedPropertyClientProxy {
    SL_REMOTE_REFLECTION(NotingClient, SharedPropertyClientProxy)

public:
    NotingClient()
        : SharedPropertyClientProxy("props", true, 0)
    {
    }
    void onIoResponse(unsigned int id, hx::ErrorID error) override
    {
        // The answer is noted first and then passed to the base, which still has to see it to
        // finish the request it belongs to.
        mAnswers.push_back({ id, error });
        SharedPropertyClientProxy::onIoResponse(id, error);
    }
    std::vector<std::pair<unsigned int, hx::ErrorID>> mAnswers;
};

void NotingClient::reflectionSetup(sl::TypeInfo* type)
{
    // Gives this class the XML type name of SharedPropertyServer, so that both ends call the
    // shared object by the same type although the subclass exists in this test alone.
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, SharedPropertyServer::getStaticTypeInfo()->mXmlName);
}

// The platform service's copy: notes each request as it arrives, with the slots it holds then.
class ServiceHome : public SharedPropertyServer {
    SL_REMOTE_REFLECTION(ServiceHome, SharedPropertyServer)

public:
    ServiceHome()
        : SharedPropertyServer("props")
    {
    }
    void SetSlotsRequest(unsigned int id, SlotMap const& changes) override
    {
        SharedPropertyServer::SetSlotsRequest(id, changes);
        note("set " + describe(changes));
    }
    void saveRequest(unsigned int id, PersistenceOptions mode) override
    {
        // Noted before the base handles the request, so the text shows the slots as they were on
        // arrival. The description is finished, and the object's read lock released, before note
        // takes its own mutex; the two locks are not held together.
        note("save " + std::to_string(int(mode)) + " holding " + slotsOf(*this));
        SharedPropertyServer::saveRequest(id, mode);
    }
    void removeRequest(unsigned int id, PersistenceOptions mode) override
    {
        note("remove " + std::to_string(int(mode)));
        SharedPropertyServer::removeRequest(id, mode);
    }
    std::vector<std::string> notes() const
    {
        // Returns a copy made under the mutex, because a test polls this while a request may be
        // adding a note.
        std::lock_guard lock(mMutex);
        return mNotes;
    }

private:
    void note(std::string text)
    {
        std::lock_guard lock(mMutex);
        mNotes.push_back(std::move(text));
    }
    // Mutable because the const notes() has to lock it.
    mutable std::mutex mMutex;
    std::vector<std::string> mNotes;
};

void ServiceHome::reflectionSetup(sl::TypeInfo* type)
{
    type->SetAnnotation(sl::TypeInfo::cOverwriteXmlTypeName, SharedPropertyServer::getStaticTypeInfo()->mXmlName);
}

SmartPtr<sl::TypeRepository> sharedPropertyTypes()
{
    // Each call makes a new repository, so the servers do not share one and each knows the
    // shared-property types by itself.
    SmartPtr<sl::TypeRepository> types(new sl::TypeRepository());
    SharedPropertyServer::configureTypeRepository(*types);
    return types;
}

sl::ChannelAttributes channelNamed(std::string const& name)
{
    return { sl::ConnectorBehaviour(1), name, {} };
}

class SharedPropertyServerFiles : public ::testing::Test {
protected:
    SharedPropertyServerFiles()
    {
        // By now the member initialisers have set HOME and XDG_DATA_HOME to the temporary folder.
        // The well-known folders have to be worked out again after that, or saves would go to the
        // folders found earlier.
        hx::io::Path::InitWellKnownFolders();
        mHome = new SharedPropertyServer("props");
        EXPECT_TRUE(mHomeServer->assignObject(mHome.get()));
    }
    ~SharedPropertyServerFiles() override
    {
        // The order matters: clearing the list gives the variables their former values back, and
        // then the folders are worked out from those. The other way round, later tests would keep
        // paths into a temporary folder that is gone.
        mEnvironment.clear();
        hx::io::Path::InitWellKnownFolders();
    }

    // A replica of the home in a second server, its requests sent at once.
    void addClient()
    {
        // The channel has to exist before the subscription, which names the home's connector as
        // the place to subscribe to. The replica also has to belong to its server before it can
        // send anything.
        sl::SourceSinkConnector::connect(*mHomeServer.get(), *mPeerServer.get());
        mClient = new NotingClient();
        mClient->configure("props", sl::IS_CLIENT, false, 0, 0);
        ASSERT_TRUE(mPeerServer->assignObject(mClient.get()));
        ASSERT_EQ(mClient->subscribe(mHomeServer->connectorId(), sl::LifeCycleCfg()), hx::NoError);
        // The tests compare slots right after this call, so it waits until the replica holds the
        // home's state.
        ASSERT_TRUE(
            hx::test::eventually([&] { return mClient->mSubscribtionState.load() & sl::IExternizable::SYNCHRONIZED; }));
    }
    // Every file below the temporary folder.
    std::vector<std::string> files() const
    {
        // Paths are relative to the temporary folder, for example "data/props". The iterator gives
        // entries in no fixed order, so a test that expects several files would have to sort them.
        std::vector<std::string> found;
        for (auto const& entry : fs::recursive_directory_iterator(mDir.path()))
            if (entry.is_regular_file())
                found.push_back(fs::relative(entry.path(), mDir.path()).string());
        return found;
    }

    // SHARED files lie in the application storage folder: the option stays unset in this binary.
    fs::path sharedDir() const { return mDir.path() / "data"; }

    hx::test::TempDir mDir;
    // Members are initialised in the order of declaration, and this one needs mDir to exist. It
    // also has to stand before the servers, so that those are made with the changed environment.
    std::vector<std::unique_ptr<hx::test::ScopedEnv>> mEnvironment = [this] {
        std::vector<std::unique_ptr<hx::test::ScopedEnv>> env;
        env.emplace_back(new hx::test::ScopedEnv("HOME", (mDir.path() / "home").c_str()));
        env.emplace_back(new hx::test::ScopedEnv("XDG_DATA_HOME", (mDir.path() / "data").c_str()));
        return env;
    }();
    // The servers are declared before the pointers to the shared objects, so the pointers are
    // released first and the servers go after them.
    sl::RPC_Server::Holder mHomeServer { "home", sharedPropertyTypes(), false, false, channelNamed("RPC_Server") };
    sl::RPC_Server::Holder mPeerServer { "peer", sharedPropertyTypes(), false, false, channelNamed("RPC_Server") };
    SmartPtr<SharedPropertyServer> mHome;
    SmartPtr<NotingClient> mClient;
};

TEST_F(SharedPropertyServerFiles, ALoadAfterASaveGivesTheSlotsBackAndTheReplicaFollows)
{
    addClient();
    // Setting a slot from a string stores the terminating zero too, so the slot holds six bytes
    // here.
    mHome->setSlot("keyFrames", std::string("1,2,3"));
    mHome->setSlotsLocal(
        { { "binary", SlotEntry(DataFormat::DTD_XML, SlotContent(atoms("<d/>"), atoms("\x01\x02"))) } });
    // The s suffix keeps what follows the embedded zero; as a plain literal the expected text
    // would end there.
    ASSERT_EQ(slotsOf(*mClient), "binary=4:<d/>|\x01\x02;keyFrames=3:1,2,3\0|;"s);
    ASSERT_EQ(mHome->saveFile(-2, 1, service::messaging::SHARED), hx::NoError);
    EXPECT_TRUE(fs::exists(sharedDir() / "props"));

    // Both changes come after the save. A load without merging has to undo the first and drop the
    // second, since the file knows nothing of the slot named later.
    mHome->setSlot("keyFrames", std::string("changed"));
    mHome->setSlot("later", std::string("not in the file"));
    ASSERT_EQ(mHome->loadFile(-2, 2, service::messaging::SHARED, false), hx::NoError);
    // The string slot's terminating zero does not come back.
    EXPECT_EQ(slotsOf(*mHome), "binary=4:<d/>|\x01\x02;keyFrames=3:1,2,3|;");
    EXPECT_EQ(slotsOf(*mClient), slotsOf(*mHome));

    mHome->setSlot("later", std::string("kept"));
    // With merging, the slots in the file are written over those present and the rest stay, so
    // later survives this load although the one above removed it.
    ASSERT_EQ(mHome->loadFile(-2, 3, service::messaging::SHARED, true), hx::NoError);
    EXPECT_EQ(mHome->getSlotAsString("later"), "kept");
    EXPECT_EQ(slotsOf(*mClient), slotsOf(*mHome));
}

TEST_F(SharedPropertyServerFiles, AMergingLoadRemovesTheSlotsTheFileNamesEmpty)
{
    addClient();
    mHome->setSlot("a", std::string("x"));
    mHome->setSlot("b", std::string("y"));
    fs::create_directories(sharedDir());
    // Slot a is marked empty and has to go, even though the entry carries text. Slot b is not in
    // the file and stays, with its terminating zero. Slot c is new and comes without one, because
    // the zero is added by setSlot and not by the loader.
    hx::test::writeFile(sharedDir() / "props",
        "<SharedPropertyMap><a type=\"empty\"><text>gone</text></a><c type=\"string\"><text>z</text></c>"
        "</SharedPropertyMap>");
    ASSERT_EQ(mHome->loadFile(-2, 1, service::messaging::SHARED, true), hx::NoError);
    EXPECT_EQ(slotsOf(*mHome), "b=3:y\0|;c=3:z|;"s);
    EXPECT_EQ(slotsOf(*mClient), slotsOf(*mHome));
}

TEST_F(SharedPropertyServerFiles, TheListingGivesTheNamesThatMatch)
{
    for (char const* name : { "props", "prop1", "other" }) {
        // These objects belong to no server: saving directly needs just the name, which becomes
        // the file name.
        SmartPtr<SharedPropertyServer> object(new SharedPropertyServer(name));
        ASSERT_EQ(object->saveFile(-2, 1, service::messaging::SHARED), hx::NoError) << name;
    }
    // The leftover entry shows that the listing empties the list before filling it.
    std::list<std::string> names { "stale" };
    // The question mark stands for exactly one character, so prop1 and props match and other does
    // not.
    EXPECT_EQ(mHome->getListing(names, "prop?", service::messaging::SHARED), hx::NoError);
    names.sort();
    EXPECT_EQ(names, std::list<std::string>({ "prop1", "props" }));
    EXPECT_EQ(mHome->getListing(names, "*", service::messaging::SHARED), hx::NoError);
    EXPECT_EQ(names.size(), 3u);
    // Nothing was saved under USER, so the listing fails. The list still held three names from the
    // call before and has to come back empty all the same.
    EXPECT_NE(mHome->getListing(names, "*", service::messaging::USER), hx::NoError);
    EXPECT_TRUE(names.empty());
}

TEST_F(SharedPropertyServerFiles, AFailedLoadWithoutMergeLeavesNoSlots)
{
    addClient();
    mHome->setSlot("a", std::string("x"));
    // The two failures differ in what they leave behind: a merging load keeps the slots when the
    // file cannot be opened, while a load without merging has already given them up, and the
    // replica follows.
    EXPECT_EQ(mHome->loadFile(-2, 1, service::messaging::SHARED, true), hx::hx_CouldNotOpenFile);
    EXPECT_EQ(mHome->getSlotAsString("a"), "x");
    EXPECT_EQ(mHome->loadFile(-2, 2, service::messaging::SHARED, false), hx::hx_CouldNotOpenFile);
    EXPECT_EQ(slotsOf(*mHome), "");
    EXPECT_EQ(slotsOf(*mClient), "");
}

TEST_F(SharedPropertyServerFiles, LocalRequestsUseTheFile)
{
    mHome->setSlot("a", std::string("x"));
    // No service is connected here and the caller is local, so the home does the work on its own
    // file. USER files lie under HOME, while SHARED ones lie under XDG_DATA_HOME.
    mHome->saveRequest(7, service::messaging::USER);
    EXPECT_TRUE(fs::exists(mDir.path() / "home" / ".vorna" / "props"));
    mHome->removeRequest(8, service::messaging::USER);
    // The folder made by the save may remain, since the listing reports regular files and not
    // folders.
    EXPECT_EQ(files(), std::vector<std::string>());
}

// A peer's request would make this machine write, read or delete a file: refused, nothing touched.
TEST_F(SharedPropertyServerFiles, APersistenceRequestFromAChannelIsRefusedAndTouchesNoFile)
{
    addClient();
    mHome->setSlot("a", std::string("x"));
    for (PersistenceOptions mode :
        { service::messaging::USER, service::messaging::GLOBAL, service::messaging::SHARED }) {
        mClient->save(mode);
        mClient->load(mode, false);
        mClient->remove(mode);
    }
    // Three requests for each of three modes make 9 answers; a refused request is still answered,
    // so the peer does not wait for a reply.
    ASSERT_EQ(mClient->mAnswers.size(), 9u);
    for (auto const& [id, error] : mClient->mAnswers)
        EXPECT_EQ(error, hx::sl_ConnectionRefused) << id;
    EXPECT_EQ(files(), std::vector<std::string>());
    EXPECT_EQ(slotsOf(*mHome), "a=3:x\0|;"s);

    // A file that is there stays.
    ASSERT_EQ(mHome->saveFile(-2, 1, service::messaging::SHARED), hx::NoError);
    mClient->remove(service::messaging::SHARED);
    EXPECT_EQ(mClient->mAnswers.back().second, hx::sl_ConnectionRefused);
    EXPECT_EQ(files(), std::vector<std::string>({ "data/props" }));
}

// The service's copy of "props" lies in a server reached over a channel named as the service's.
class SharedPropertyDelegation : public SharedPropertyServerFiles {
protected:
    // The base fixture has already pointed the folders at the temporary folder when the service's
    // server and object are made here.
    SharedPropertyDelegation() { EXPECT_TRUE(mServiceServer->assignObject(mService.get())); }

    // Left to the tests and not done in the constructor, so that an operation can be scheduled
    // while there is no service yet.
    void connectService() { sl::SourceSinkConnector::connect(*mHomeServer.get(), *mServiceServer.get()); }

    sl::RPC_Server::Holder mServiceServer { "service", sharedPropertyTypes(), false, false,
        channelNamed(SharedPropertyServer::cServiceChannelName) };
    SmartPtr<ServiceHome> mService { new ServiceHome() };
};

TEST_F(SharedPropertyDelegation, AScheduledSaveReachesTheServiceOnceItsChannelIsGranted)
{
    mHome->setSlot("a", std::string("1"));
    mHome->setSlot("b", std::string("2"));
    mHome->scheduleSaveOperation(service::messaging::SHARED);
    // Changed after the scheduling: the copy taken then is what goes.
    mHome->setSlot("a", std::string("changed"));
    EXPECT_FALSE(mHome->isServiceConnected());
    // With no channel to the service the operation stays pending and no proxy is made. It is the
    // connection below that sets it going.
    mHome->processScheduledOperation();
    EXPECT_FALSE(mHome->serviceProxy());

    connectService();
    // The hand-over consists of two requests, so the wait is for both notes; looking after the
    // first could miss the save.
    ASSERT_TRUE(hx::test::eventually([&] { return mService->notes().size() >= 2; }));
    EXPECT_TRUE(mHome->isServiceConnected());
    EXPECT_EQ(mHome->getServiceUrpName(), "service/");
    ASSERT_TRUE(mHome->serviceProxy());
    // The proxy's path is the service's name, which ends in a slash, followed by the object's own
    // name.
    EXPECT_EQ(mHome->serviceProxy()->getUrpPath(), "service/props");
    // The slots arrive first and the save second, so the service already holds them when it is
    // told to save. Slot a is 1, as at the time of scheduling, and the 2 after "save" is SHARED.
    EXPECT_EQ(mService->notes(),
        std::vector<std::string>({ "set a=3:1\0|;b=3:2\0|;"s, "save 2 holding a=3:1\0|;b=3:2\0|;"s }));
    // Handed over once: later route changes send nothing again.
    mHome->processScheduledOperation();
    EXPECT_EQ(mService->notes().size(), 2u);
    EXPECT_EQ(files(), std::vector<std::string>());
}

TEST_F(SharedPropertyDelegation, AScheduledDeleteReplacesASave)
{
    mHome->setSlot("a", std::string("1"));
    mHome->scheduleSaveOperation(service::messaging::USER);
    // One operation is kept at a time. The delete takes the place of the save together with its
    // copied slots, so the service gets a single remove with mode 1, GLOBAL, and no set before it.
    mHome->scheduleDeleteOperation(service::messaging::GLOBAL);
    connectService();
    ASSERT_TRUE(hx::test::eventually([&] { return !mService->notes().empty(); }));
    EXPECT_EQ(mService->notes(), std::vector<std::string>({ "remove 1" }));
}

} // namespace shared_property_server_test
