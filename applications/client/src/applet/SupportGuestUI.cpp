#include "applet/SupportGuestUI.h"

SupportGuestUI::SupportGuestUI(application::service::DO_Repository* repository,
    std::shared_ptr<service::ProcessRightToLifeObserver> const& observer, hx::commandLineInterface* commandLine)
    : mRepository(repository)
    , mCommandLine(commandLine)
    , mRightToLife(observer)
{
}

SupportGuestUI::~SupportGuestUI() = default;

void SupportGuestUI::start()
{
}
