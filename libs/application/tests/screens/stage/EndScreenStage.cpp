// The end screen of a support request as the end state uses it: "show <url>" hands the end
// splash page to the end screen twice, as a state entered twice would; the browser is the
// desktop's opener. Writes "closed view" for each close event the bus delivers, "shown" after each
// command, "ready" once started; ends with its input.
#include "CloseViewSaying.h"
#include "StageMain.h"

#include "domainmodel/UrlValues.h"
#include "events/EventBus.h"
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
    CloseViewSaying mListener { mBus };
    std::unique_ptr<EndScreen> mEnd;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<EndScreenStage>(argc, argv);
}
