// A company's set of read models on a worker standing for the domain model's thread, over a list
// and an archive of its own. The facade records each read model the set asks for; the test hands
// them in as the read-model factory would.
#pragma once

#include "InquiryFacade.h"

#include "hx_test/Workers.h"

#include "domainmodel/inquiry/Inquiries.h"
#include "domainmodel/inquiry/InquiriesRdModelProjection.h"
#include "domainmodel/inquiry/Inquiry.h"
#include "domainmodel/inquiry/InquiryRdModelProjectionActive.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace application::test {

class ReadModelSetFacade : public InquiryFacade {
public:
    void createInquiryRdModelProjection(
        dm::InquiryIdentity const& identity, OnFound const& onCreated, OnError const& onError) override
    {
        requests.push_back({ "read model " + identity, onCreated, onError, {}, {}, {}, {} });
    }
    using InquiryFacade::createInquiryRdModelProjection;
};

// `Facade` is a ReadModelSetFacade. A test's own objects go on the worker in its destructor,
// before the set's.
template <class Facade> struct ReadModelSetTest : testing::Test {
    ReadModelSetTest()
    {
        on([&] {
            list = new dm::InquiriesImpl();
            list->setIdentity("Inquiries~A1");
            list->setRepository(&facade);
            archive = new dm::InquiriesArchive();
            archive->setIdentity("InquiriesArchive~A1");
            models = new dm::InquiriesRdModelProjection();
            models->setRepository(&facade);
            models->set(list);
            models->set(archive);
            models->onCreationDone();
        });
        settle();
    }
    ~ReadModelSetTest() override
    {
        on([&] {
            models->onShutdownBegin();
            models = nullptr;
            facade.requests.clear();
            list->onShutdownBegin();
            list = nullptr;
            archive = nullptr;
        });
    }
    void on(std::function<void()> const& body) { hx::test::runOn(worker, body); }
    // Lets the posted notifications and the tasks they post run.
    void settle()
    {
        for (int i = 0; i < 6; ++i)
            on([] {});
    }
    // The request enters the list, and the set's read model of it arrives.
    void show(SmartPtr<dm::Inquiry> const& inquiry)
    {
        std::string identity;
        on([&] {
            identity = inquiry->getIdentity();
            list->addInquiryPersistant(inquiry);
            list->notifyChange();
        });
        settle();
        ASSERT_EQ(facade.asked(), std::vector<std::string> { "read model " + identity });
        on([&] {
            SmartPtr<dm::InquiryRdModelProjectionActive> const model(new dm::InquiryRdModelProjectionActive());
            model->set(inquiry);
            facade.requests[0].onFound(model);
            facade.requests.clear();
        });
        settle();
    }

    hx::test::Worker worker;
    Facade facade;
    SmartPtr<dm::InquiriesImpl> list;
    SmartPtr<dm::InquiriesArchive> archive;
    SmartPtr<dm::InquiriesRdModelProjection> models;
};

} // namespace application::test
