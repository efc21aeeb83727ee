// The remote host's settings dialog with its "Erweitert" tab against the local stand-in: the
// program's own domain model on the main thread (as in the remote host) reaches the stand-in's
// JSON-RPC port through the gateway's forward, the supporter's program (the test peer) has made
// its company account through the company-account factory, and the company's logo is asked of a
// local avatar service that notes each request's path. What "OK" stores is read from the machine's
// file with crudini.
#include "TrayModel.h"

#include "threading/StandInFixtures.h"

#include "hx_test/FakeNetworkLink.h"

#include "presentation/UI/ElidedLabel.h"
#include "presentation/UI/Label_w_Gravatar.h"
#include "presentation/UI/SettingsRH.h"
#include "presentation/UI/SettingsTabExtentedInRH.h"

#include "domainmodel/Identity.h"
#include "domainmodel/ProductRole.h"
#include "domainmodel/factories/DM_Builder.h"
#include "io/Path.h"
#include "rpc/ConnectionOverSocks5Factory.h"
#include "rpc/RpcEndpointOverTransportLayer.h"
#include "rpc/RpcService.h"
#include "service/DO_Repository.h"
#include "service/LocalDO_Repository.h"
#include "service/ServiceRepository.h"
#include "threading/MessageLoop.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QSettings>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace extended_tab_over_stand_in {
namespace {

namespace fs = std::filesystem;
using application::test::jqOutput;
using application::test::jsonText;
using application::test::withoutLineEnd;
using hx::test::TestPeer;

// Runs the main thread's queue and Qt's events until `condition` holds; false after `ms`.
bool whileRunning(std::function<bool()> const& condition, int ms = 30000)
{
    QElapsedTimer waited;
    waited.start();
    while (!condition()) {
        if (waited.elapsed() > ms)
            return false;
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return true;
}

class ExtendedTabOverStandInTest : public client::test::WithApplication, public testing::Test {
protected:
    ExtendedTabOverStandInTest()
    {
        mOldMachine = hx::io::Path::mCommonApplicationStorageDirectory;
        hx::io::Path::mCommonApplicationStorageDirectory = machine().string() + "/";
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, QString::fromStdString(machine().string()));
        QSettings::setPath(
            QSettings::IniFormat, QSettings::UserScope, QString::fromStdString((mTemp.path() / "person").string()));
        QCoreApplication::setOrganizationName("Tavolux");
        QCoreApplication::setApplicationName("ExtendedTabOverStandIn");
        mLoop = new hx::MessageLoop;
        mLoop->AssignCurrentForeignThread();
    }
    ~ExtendedTabOverStandInTest() override
    {
        dialog.reset();
        connection = nullptr;
        if (mBuilder) {
            bool demolished = false;
            mBuilder->demolish([&demolished](hx::ErrorID) { demolished = true; });
            whileRunning([&] { return demolished; }, 10000);
            mBuilder.reset();
        }
        mEndpoint = nullptr;
        mLink = nullptr;
        mLoop->EndForAssignedThread();
        delete mLoop;
        hx::io::Path::mCommonApplicationStorageDirectory = mOldMachine;
        Label_w_Gravatar::setAvatarServiceHost(mOldAvatarHost);
    }

    void SetUp() override
    {
        ASSERT_TRUE(gateway.mServer.started()) << gateway.mServer.startOutput();
        ASSERT_EQ(peer.firstLine(), "alone");
        // The supporter's program logs in and its factory makes his company's account.
        ASSERT_EQ(application::test::startPeerModel(peer, gateway.mPort, rpc()).empty(), false);
        application::test::PeerCompany const made
            = application::test::peerMakesCompany(peer, gateway.mServer.settings["DEVSERVER_ACCOUNTS_FILE"]);
        ASSERT_FALSE(made.account.empty());
        account = made.account;
        // The company's public number: the name of its name identity, digits only.
        number = application::dm::Identity(made.nameIdentity).name();
        ASSERT_GE(number.size(), 9u) << made.nameIdentity;
        ASSERT_EQ(number.find_first_not_of("0123456789"), std::string::npos) << made.nameIdentity;

        mOldAvatarHost = Label_w_Gravatar::avatarServiceHost();
        ASSERT_NO_FATAL_FAILURE(startProgramModel());
    }

    std::string rpc() { return gateway.mServer.settings["DEVSERVER_RPC"]; }
    std::string accounts() { return hx::test::readFile(gateway.mServer.settings["DEVSERVER_ACCOUNTS_FILE"]); }
    fs::path machine() const { return mTemp.path() / "machine"; }
    fs::path allUsersFile() const { return machine() / "Tavolux" / "vorna.ini"; }

    // The views' tests' avatar service, serving a PNG of one colour at the avatar path of `digest`.
    void startAvatarService(std::string const& digest)
    {
        fs::path const logo = mTemp.path() / "logo.png";
        ASSERT_EQ(hx::test::runTool({ "convert", "-size", "80x80", "xc:#1e90ff", logo.string() }).status, 0);
        fs::path const routes = mTemp.path() / "routes.json";
        hx::test::writeFile(
            routes, "{\"/avatar/" + digest + "\":{\"status\":200,\"file\":" + jsonText(logo.string()) + "}}");
        fs::path const port = mTemp.path() / "avatar.port";
        mAvatars = std::make_unique<hx::test::Peer>(std::vector<std::string> { hx::test::cPython,
            std::string(HX_TEST_SOURCE_DIR) + "/../../../libs/application/tests/presentation/avatar_server.py",
            port.string(), routes.string(), avatarLog().string() });
        ASSERT_TRUE(mAvatars->started());
        ASSERT_TRUE(hx::test::eventually([&] { return fs::exists(port) && !hx::test::readFile(port).empty(); }, 20000));
        Label_w_Gravatar::setAvatarServiceHost(QString::fromStdString("127.0.0.1:" + hx::test::readFile(port)));
    }
    fs::path avatarLog() const { return mTemp.path() / "avatars.log"; }
    std::vector<std::string> avatarPaths() const
    {
        std::vector<std::string> lines;
        std::istringstream in(fs::exists(avatarLog()) ? hx::test::readFile(avatarLog()) : std::string());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

    // The remote host's domain model over the gateway's forward, its settings in the remote host's
    // role over the test's machine folder; the connection's state stays the test's.
    void startProgramModel()
    {
        // The gateway's SOCKS5 forward that the test keeps open.
        mLink = new hx::test::FakeNetworkLink(gateway.socks());
        std::unique_ptr<::service::middleware::JSON_ChannelFactory> channels(
            new ::service::middleware::ConnectionOverSocks5Factory(gateway.rpcTarget(), mLink.get()));
        mEndpoint = new ::service::middleware::RpcEndpointOverTransportLayer(
            mLink.get(), channels, application::dm::DM_Builder::cRpcTimeOutMs);
        // Bound to the main thread, whose queue the test's loop serves.
        mBuilder = std::make_unique<application::dm::DM_Builder>();
        mBuilder->build(mEndpoint.get(), tavolux::STARTED_BY_USER_AS_INTERACTIVE);
        facade().localRepo()->creator().registerType<application::test::CountingConnection>();
        facade().instance<application::dm::ProductRole>()->set(vorna::remoteHost);
        connection = hx::smart_ptr::static_pointer_cast<application::test::CountingConnection>(
            facade().instance<application::dm::DesiredConnection>());
        ASSERT_NE(connection, nullptr);
        connection->useNetwork(new application::test::ScriptedNetwork());
        // As start-up leaves it: a working server chosen.
        facade().instance<application::dm::Configuration>()->setServerAddress(
            application::dm::Url_w_SSH_Auth("https://gw.settings.example:443"));
        mBuilder->mServiceRepository->instance<::service::RpcService>();
        mLink->set(true);
        ASSERT_TRUE(whileRunning([&] {
            SmartPtr<::service::RpcService> const service
                = mBuilder->mServiceRepository->instance<::service::RpcService>();
            return service && service->isConnected() && !service->home().empty();
        })) << "the program's model did not reach the stand-in";
    }
    application::service::DO_Repository& facade() { return *mBuilder->mObjectRepository; }

    void openDialog()
    {
        dialog = SettingsRH::createAndShow(facade(), nullptr);
        whileRunning([] { return false; }, 100);
        for (SettingsTab* tab : dialog->tabs())
            if (auto* found = dynamic_cast<SettingsTabExtentedInRH*>(tab))
                extended = found;
        ASSERT_NE(extended, nullptr);
        dialog->form().tabWidget->setCurrentIndex(3);
    }
    // Key presses and releases with the characters' texts, as a person types them.
    void type(QString const& text)
    {
        QLineEdit* field = extended->form().lineEditSupporterID;
        field->setFocus();
        for (QChar const c : text) {
            QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &press);
            QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
            QApplication::sendEvent(field, &release);
        }
    }
    QString border() const
    {
        for (QString const& part : extended->form().lineEditSupporterID->styleSheet().split(QLatin1Char(';')))
            if (part.trimmed().startsWith(QLatin1String("border-color:")))
                return part.mid(part.indexOf(QLatin1Char(':')) + 1).trimmed();
        return {};
    }
    std::string shownName() const { return extended->form().companyName->text().toStdString(); }
    std::string shownMail() const { return extended->form().companyMail->text().toStdString(); }
    // The value as the machine's file holds it, read as root reads it.
    std::string stored(char const* key) const
    {
        return hx::test::runTool({ "crudini", "--get", allUsersFile().string(), "remotehost", key }).out;
    }
    // A company ID with "F" and a blank between each of its digits.
    static QString spelled(std::string const& digits)
    {
        QString text = QStringLiteral("F");
        for (char const digit : digits)
            text += QStringLiteral(" ") + QLatin1Char(digit);
        return text;
    }
    void write(std::string const& key, std::string const& entry)
    {
        ASSERT_EQ(jqOutput(".result",
                      application::test::standInCall(rpc(), "kvs::combine", "[" + jsonText(key) + "," + entry + "]")),
            "[]\n")
            << key;
    }
    static std::string entryOf(std::string const& type, std::string const& field)
    {
        return "[[\"$type\"," + jsonText(type) + "],[\"$version\",\"1.0\"]," + field + "]";
    }
    // The entry under `key` as the store holds it, each value `from` made `to`.
    std::string entryWith(std::string const& key, std::string const& from, std::string const& to)
    {
        std::string const reply = application::test::standInCall(rpc(), "kvs::get", "[" + jsonText(key) + "]");
        return withoutLineEnd(hx::test::runTool({ "jq", "-c", "--arg", "from", from, "--arg", "to", to,
                                                    ".result[0] | map(if .[1] == $from then [.[0], $to] else . end)" },
            { .input = reply })
                                  .out);
    }

    hx::test::TempDir mTemp { "/tmp" };
    hx::test::GatewaySocks gateway;
    TestPeer peer { std::vector<std::string> { "--alone" } };
    std::string account;
    std::string number;
    SmartPtr<application::test::CountingConnection> connection;
    std::shared_ptr<SettingsRH> dialog;
    SettingsTabExtentedInRH* extended = nullptr;

private:
    std::string mOldMachine;
    QString mOldAvatarHost;
    hx::MessageLoop* mLoop = nullptr;
    std::unique_ptr<hx::test::Peer> mAvatars;
    SmartPtr<hx::test::FakeNetworkLink> mLink;
    SmartPtr<::service::middleware::RpcEndpoint> mEndpoint;
    std::unique_ptr<application::dm::DM_Builder> mBuilder;
};

TEST_F(ExtendedTabOverStandInTest, ATypedIdShowsTheCompanyFetchesItsLogoAndOkStoresTheDigits)
{
    std::string const entry = application::test::standInEntry(rpc(), account);
    std::string const name = withoutLineEnd(jqOutput(".UsrDefinedCompanyName // \"\"", entry));
    std::string const mail = withoutLineEnd(jqOutput(".CompanyEmail // \"\"", entry));
    ASSERT_FALSE(name.empty()) << entry;
    ASSERT_FALSE(mail.empty()) << entry;
    EXPECT_EQ(name, withoutLineEnd(jqOutput(".accounts[0].companyName", accounts())));
    EXPECT_EQ(mail, withoutLineEnd(jqOutput(".accounts[0].companyEmail", accounts())));

    std::string const digest = withoutLineEnd(
        hx::test::runTool({ "sh", "-c", "printf %s \"$1\" | md5sum | cut -d' ' -f1", "sh", mail }).out);
    ASSERT_EQ(digest.size(), 32u);
    ASSERT_NO_FATAL_FAILURE(startAvatarService(digest));

    ASSERT_NO_FATAL_FAILURE(openDialog());
    type(spelled(number));
    // Every key started a look-up of its own; the last one names the account.
    EXPECT_TRUE(whileRunning([&] { return shownName() == name && shownMail() == mail; }))
        << shownName() << " / " << shownMail();
    EXPECT_EQ(border(), QStringLiteral("rgb(161,207,6)"));
    EXPECT_TRUE(hx::test::eventually(
        [&] {
            QApplication::processEvents(QEventLoop::AllEvents, 20);
            for (std::string const& path : avatarPaths())
                if (path.rfind("/avatar/" + digest + "?", 0) == 0)
                    return true;
            return false;
        },
        20000))
        << ::testing::PrintToString(avatarPaths());
    // The served logo is what the label paints.
    EXPECT_TRUE(whileRunning([&] {
        QImage const painted = extended->form().labelCompanyLogo->grab().toImage();
        return !painted.isNull()
            && painted.pixelColor(painted.width() / 2, painted.height() / 2) == QColor(0x1e, 0x90, 0xff);
    }));

    dialog->form().pushButtonOkay->click();
    whileRunning([&] { return !dialog->isVisible(); }, 5000);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_TRUE(hx::test::eventually([&] { return stored("preferedCompanyAccount") == number + "\n"; }))
        << stored("preferedCompanyAccount");
    EXPECT_EQ(connection->reconnectRequests, 0) << "nothing on this tab asks for a reconnect";
}

TEST_F(ExtendedTabOverStandInTest, AnIdWhoseEntryNamesAnotherTypeShowsAsUnknownWithoutACrash)
{
    // The ID's own entry of another class, and a name that leads to an entry of another class.
    ASSERT_NO_FATAL_FAILURE(
        write("CompanyAccountName~100131001", entryOf("SessionName", "[\"Inquiry\",\"Inquiry~5\"]")));
    ASSERT_NO_FATAL_FAILURE(write("Inquiry~5", entryOf("Inquiry", "[\"cPswd\",\"\"]")));
    // The account's own name entry, leading to the request instead.
    std::string const led = entryWith(application::dm::CompanyAccountNameIdentity(number), account, "Inquiry~5");
    ASSERT_NE(led.find("Inquiry~5"), std::string::npos) << led;
    ASSERT_NO_FATAL_FAILURE(write("CompanyAccountName~100131002", led));
    ASSERT_NO_FATAL_FAILURE(openDialog());
    struct Case {
        char const* what;
        std::string digits;
        std::string lookUp; // what the facade's own look-up answers
    };
    Case const cases[] = {
        { "the ID's entry is no company account name", "100131001", "error 100131" },
        { "the name leads to a request", "100131002", "found Inquiry" },
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string answered;
        facade().findCompanyAccountFromCompanyAccountNameIdentity(
            application::dm::CompanyAccountNameIdentity(c.digits),
            [&answered](
                SmartPtr<application::dm::DomainObject> const& found) { answered = "found " + found->getType(); },
            [&answered](hx::ErrorID error) { answered = "error " + std::to_string(int(error)); });
        EXPECT_TRUE(whileRunning([&] { return !answered.empty(); }));
        EXPECT_EQ(answered, c.lookUp);

        // First the account, so that its name and mail are there to be cleared: set at once, since
        // its answer now comes from the facade's copy and would pass the typed keys' answers.
        extended->form().lineEditSupporterID->setText(spelled(number));
        ASSERT_TRUE(whileRunning([&] { return border() == QStringLiteral("rgb(161,207,6)") && !shownName().empty(); }))
            << border().toStdString() << " " << shownName() << " "
            << extended->form().lineEditSupporterID->text().toStdString();
        extended->form().lineEditSupporterID->clear();
        type(spelled(c.digits));
        EXPECT_TRUE(whileRunning([&] { return border() == QStringLiteral("rgb(240,170,0)") && shownName().empty(); }));
        // Time for any answer still under way.
        whileRunning([] { return false; }, 1000);
        EXPECT_EQ(border(), QStringLiteral("rgb(240,170,0)"));
        EXPECT_EQ(shownName(), "");
        EXPECT_EQ(shownMail(), "");
    }
    dialog->form().pushButtonOkay->click();
    whileRunning([&] { return !dialog->isVisible(); }, 5000);
    EXPECT_TRUE(hx::test::eventually([&] { return stored("preferedCompanyAccount") == "100131002\n"; }))
        << stored("preferedCompanyAccount");
}

} // namespace
} // namespace extended_tab_over_stand_in
