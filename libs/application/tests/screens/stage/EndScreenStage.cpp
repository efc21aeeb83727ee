// The end screen of a support request as the end state uses it: "show <url>" hands the end
// splash page to the end screen twice, as a state entered twice would; the browser is the
// desktop's opener. Writes "close view" for each close event the bus delivers, "shown" after each
// command, "ready" once started; ends with its input.
#include "StageMain.h"

#include "domainmodel/UrlValues.h"
#include "events/AppEventName.h"
#include "events/EventBus.h"
#include "events/EventBusEndpoint.h"
#include "presentation/UI/EndScreen.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QApplication>

#include <iostream>
#include <memory>

namespace {

void say(std::string const& line)
{
    std::cout << line << std::endl;
}

class CloseSaying : public application::EventBusEndpoint {
public:
    using application::EventBusEndpoint::EventBusEndpoint;
    void onEventBus(std::shared_ptr<QEvent> const& event) override
    {
        if (event->type() == QEvent::Type(application::CLOSE_VIEW_EVENT))
            say("close view");
    }
};

class EndScreenStage {
public:
    EndScreenStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        say("ready");
    }
    ~EndScreenStage()
    {
        mEnd.reset();
        mFacade.reset();
    }

    void perform(QStringList const& words)
    {
        if (words.value(0) == QLatin1String("show")) {
            mEnd = std::make_unique<EndScreen>(*mFacade, mBus);
            application::dm::SplashScreenUrlValue const page(
                application::dm::Url(sl::Url(words.value(1).toStdString())), { 400, 300 }, 0);
            mEnd->createAndShow(page);
            mEnd->createAndShow(page);
        }
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
        say("shown");
    }

private:
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    application::EventBus mBus;
    CloseSaying mListener { mBus, 20 };
    std::unique_ptr<EndScreen> mEnd;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<EndScreenStage>(argc, argv);
}
