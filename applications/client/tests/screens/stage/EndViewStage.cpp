// The summary window of a finished session on a desktop, over an abstract the test describes.
// Commands, a line each, fields split at tabs:
//   open <key> <seconds> <phone> [<company>]
//                                  a window under the geometry key, for a session of that length,
//                                  created 07.03.2026 09:15 and ended 10:20 local time, of the
//                                  company named (none when not given); "shown"
//   geometry <key>                 writes "geometry <key> <bytes stored>"
// Writes "confirmed <key>" each time a window confirms its summary, "ready" once started; ends
// with its input.
#include "presentation/UI/SingleEndView.h"

#include "LocalSettings.h"
#include "screens/stage/StageMain.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "service/DO_Repository.h"
#include "service/ServiceRepository.h"

#include <QDateTime>

#include <iostream>
#include <map>
#include <memory>

namespace {

void say(std::string const& line)
{
    std::cout << line << std::endl;
}

// Keeps the windows' geometry as the program's settings would.
class GeometrySettings : public application::test::LocalSettings {
public:
    QByteArray getGeometry(std::string const& name) const override
    {
        auto const found = geometries.find(name);
        return found == geometries.end() ? QByteArray() : found->second;
    }
    void setGeometry(std::string const& name, QByteArray const& geometry) override { geometries[name] = geometry; }
    std::map<std::string, QByteArray> geometries;
};

application::dm::DateTime localMoment(char const* text)
{
    qint64 const ms
        = QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd hh:mm")).toMSecsSinceEpoch();
    return application::dm::DateTime(ms / 1000, uint32_t(ms % 1000));
}

class EndViewStage {
public:
    EndViewStage()
    {
        mFacade.reset(application::service::DO_Repository::createIsolated_Repository(&mServices));
        mFacade->localRepo()->creator().registerType<GeometrySettings>();
        mSettings
            = hx::smart_ptr::static_pointer_cast<GeometrySettings>(mFacade->instance<application::dm::Configuration>());
        say("ready");
    }
    ~EndViewStage()
    {
        mSettings = nullptr;
        mFacade.reset();
    }

    void perform(QStringList const& words)
    {
        QString const command = words.value(0);
        std::string const key = words.value(1).toStdString();
        if (command == QLatin1String("open")) {
            SmartPtr<application::dm::InquiryAbstractValue> abstract(new application::dm::InquiryAbstractValue);
            abstract->supporterName = "Erika Mustermann";
            abstract->supporterTelefon = words.value(3).toStdString();
            abstract->companyName = words.value(4).toStdString();
            abstract->elapsedSeconds = words.value(2).toUInt();
            abstract->hasSupporter = true;
            abstract->creationTime = localMoment("2026-03-07 09:15");
            abstract->lastAssignedSessionEndTime = localMoment("2026-03-07 10:20");
            auto* window = new SingleEndView(*mFacade, abstract, key, [key] { say("confirmed " + key); });
            window->show();
            say("shown");
        } else if (command == QLatin1String("geometry")) {
            say("geometry " + key + " " + std::to_string(mSettings->getGeometry(key).size()));
        }
    }

private:
    ::service::ServiceRepository mServices;
    std::unique_ptr<application::service::DO_Repository> mFacade;
    SmartPtr<GeometrySettings> mSettings;
};

} // namespace

int main(int argc, char** argv)
{
    return runStage<EndViewStage>(argc, argv);
}
