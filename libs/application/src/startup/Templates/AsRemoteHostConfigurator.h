// application::controller::AsRemoteHostConfigurator: the start template of the rezevi-zara
// configurator ("--StartMode AsRemoteHostConfigurator"). Headless, run as root: it builds the
// domain model in the role remoteHostSetup (which opens the remote host's settings file itself),
// applies the configuration options to the remote host's settings, optionally adds this computer
// to a company account's computer list on the server, writes one result line about that, and ends
// with hx_Quit (exit code 0), or with the registration's error.
//
// Options, applied in this order: "gateway" (always; empty keeps or repairs the stored server),
// "enableUsePasswordForSettingsDialog" (wins over) "disableUsePasswordForSettingsDialog",
// "setSettingsDialogPassword" (stored as a salted hash), "preferedCompanyAccount",
// "setAccessPassword" (stored scrambled), "registerAtCompanyAccount", "removeRemoteProcDll". The
// two passwords are read as ConfiguratorPasswords.h says (standard input or an owner-only file
// keep them out of the process list). An option it cannot use (ConfiguratorOptions.h) or a refused
// password source ends the run before any option is applied. A script calls it: every failure is
// also a line on standard error, and its error ends the program (exit code 1).
//
// The registration waits inside the run step, running the main thread's queued tasks meanwhile:
// at most 20000 ms for the server connection, 200000 ms for each of the two lookups (company
// account, its computer list), 20000 ms for this computer's object. A lookup that answers neither
// way in time ends it with sl_TimeOut.
//
// Main thread, as every template.
#pragma once

#include "startup/Templates/StartupTemplateBase.h"

#include "ErrorID.h"
#include "StartVocabulary.h"
#include "domainmodel/Identity.h"

#include <memory>
#include <string>

namespace hx {
class commandLineInterface;
}

namespace service {
class ServiceRepository;
}

namespace application::service {
class DO_Repository;
}

namespace application::dm {
class Configuration;
class DM_Builder;
} // namespace application::dm

namespace application::controller {

struct ConfiguratorPasswords;

// The registration's limits; tests shorten them.
struct RegistrationLimits {
    unsigned onlineMs = 20000;
    unsigned lookupMs = 200000;
    unsigned computerMs = 20000;
};

class AsRemoteHostConfigurator : public StartupTemplateBase {
public:
    static constexpr char const* cPreferedCompanyAccount = "preferedCompanyAccount";
    static constexpr char const* cRegisterAtCompanyAccount = "registerAtCompanyAccount";
    static constexpr char const* cRemoveRemoteProcDll = "removeRemoteProcDll";

    static tavolux::VornaStartMode implements();
    static SmartPtr<IStartupTemplate> create();

    AsRemoteHostConfigurator();
    ~AsRemoteHostConfigurator() override;

    void onAppPreInit(hx::ErrorID error, SmartPtr<StartupModel> const& model, OnResult const& callback) override;
    void onAppInit(hx::ErrorID error, OnResult const& callback) override;
    void onAppRun(hx::ErrorID error, OnResult const& callback) override;
    void onAppExit(hx::ErrorID error, OnResult const& callback) override;

    // The settings options (gateway, settings-dialog password switch and password, preferred
    // account, access password) applied to `configuration`, in that order.
    static void applySettingsOptions(application::dm::Configuration& configuration,
        hx::commandLineInterface& commandLine, ConfiguratorPasswords const& passwords);
    // Whether the options switch the settings password on with none given and none in force.
    static bool locksEveryoneOut(application::dm::Configuration& configuration, hx::commandLineInterface& commandLine,
        ConfiguratorPasswords const& passwords);

    // NoError once the repository reports a live server connection; else, after `limitMs`
    // (hx::threading::cInfinite: no limit) or as soon as the network connection service reports an
    // error, that error, or sl_GeneralException.
    static hx::ErrorID awaitOnlineState(
        application::service::DO_Repository* objects, ::service::ServiceRepository* services, unsigned limitMs);
    // This computer added to the computer list of the account `name` names (the write to the
    // server not awaited); NoError, or why not.
    static hx::ErrorID addMyselfToRemoteHostListOfSupporter(dm::CompanyAccountNameIdentity const& name,
        application::service::DO_Repository* objects, ::service::ServiceRepository* services,
        RegistrationLimits const& limits = RegistrationLimits());
    // The result line's text for `computer` (this computer's identity).
    static std::string resultLine(
        hx::ErrorID result, dm::CompanyAccountNameIdentity const& name, std::string const& computer);

private:
    void setupQt();
    hx::ErrorID createDomainModelForRH_Configuration();
    void createAndConfigureRootObjectsForRH_Configuration();
    // Registration with the account the option names; the result line written, its result returned.
    hx::ErrorID registerAtCompanyAccount(std::string const& value);
    hx::ErrorID addMyselfToRemoteHostListOfSupporter(dm::CompanyAccountNameIdentity const& name);
    void dumpResultOfAddingComputer(hx::ErrorID result, dm::CompanyAccountNameIdentity const& name);
    // A failure as a line on standard error, for the script or person that called the configurator.
    static void tellCaller(std::string const& line);
    // Where a result comes from the gateway's key files, the hint where to look.
    static std::string credentialsHint(hx::ErrorID result);
    void onReadyForContinueDeletion(hx::ErrorID error, OnResult const& callback);

    hx::commandLineInterface& commandLine() const;
    SmartPtr<dm::Configuration> configuration() const;
    std::string option(char const* name) const;
    ::service::ServiceRepository* serviceRepository() const;
    application::service::DO_Repository* getDO_Repository() const;

    std::unique_ptr<dm::DM_Builder> mBuilder;
};

} // namespace application::controller
