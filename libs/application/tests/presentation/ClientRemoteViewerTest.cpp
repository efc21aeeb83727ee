// The remote viewer window over a current resource the test sets: its form and menu, fitting and
// full screen, remote control only while this side controls, the title following the presenting
// side, the remote keys released when it loses the focus, and no close button.
#include "../SettableResource.h"
#include "RecordingEndpoint.h"

#include "desktopsharing_views/RemoteAccessEndpointView.h"
#include "presentation/UI/ClientRemoteViewer.h"
#include "threading/MessageLoop.h"

#include <QAction>
#include <QApplication>
#include <QFocusEvent>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace client_remote_viewer_test {

using app_elements::test::RecordingEndpoint;
using application::test::SettableResource;

// Interaction modes of the remote screen's widget.
constexpr int cRemoteControl = 0;
constexpr int cPointerMouse = 1;

class RemoteViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLoop = std::make_unique<hx::MessageLoop>();
        mLoop->AssignCurrentForeignThread();
        mEndpoint = std::make_shared<RecordingEndpoint>(std::vector<QRect> { QRect(0, 0, 1600, 1200) });
        mResource = new SettableResource();
        mResource->endpoint = mEndpoint;
        mResource->name = "Jürgen Müller";
        mResource->presenter = true;
        mViewer = std::make_unique<ClientRemoteViewer>(nullptr, nullptr, nullptr, mResource);
    }
    void TearDown() override
    {
        mViewer.reset();
        settle();
        mResource = nullptr;
        mLoop->EndForAssignedThread();
    }
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    // Changes what the resource answers and tells its observers, as the real one does.
    void change(std::string const& name, bool controller)
    {
        mResource->name = name;
        mResource->controller = controller;
        mResource->notifyChange();
        settle();
    }
    int interaction() const { return mViewer->view()->surfaceWidget()->interactionMode(); }

    std::unique_ptr<hx::MessageLoop> mLoop;
    std::shared_ptr<RecordingEndpoint> mEndpoint;
    SmartPtr<SettableResource> mResource;
    std::unique_ptr<ClientRemoteViewer> mViewer;
};

TEST_F(RemoteViewer, StartsHiddenFittedUnderThePresentersNameWithoutACloseButton)
{
    auto const& form = mViewer->form();
    EXPECT_FALSE(mViewer->isVisible());
    EXPECT_EQ(mViewer->objectName(), "ClientRemoteViewer");
    EXPECT_EQ(mViewer->size(), QSize(800, 600));
    EXPECT_EQ(mViewer->windowTitle(), QString::fromUtf8("Jürgen Müller"));
    EXPECT_EQ(mViewer->title(), mViewer->windowTitle());
    EXPECT_FALSE(mViewer->windowIcon().isNull());
    EXPECT_FALSE(mViewer->windowFlags().testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(mViewer->windowFlags().testFlag(Qt::CustomizeWindowHint));
    EXPECT_TRUE(mViewer->acceptDrops());

    ASSERT_NE(mViewer->view(), nullptr);
    EXPECT_EQ(mViewer->centralWidget(), mViewer->view()->getWidget());
    EXPECT_TRUE(form.actionScaleToFitWindowSize->isChecked());
    EXPECT_TRUE(mViewer->view()->isScalingContent());
    EXPECT_EQ(interaction(), cPointerMouse) << "this side does not control yet";

    EXPECT_EQ(form.menuView->title(), "Ansicht");
    std::vector<QString> entries;
    for (QAction* action : form.menuView->actions())
        entries.push_back(action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (std::vector<QString> { "In Fenster einpassen", "-", "Vollbild an / aus" }));
    EXPECT_EQ(form.actionFullscreen->toolTip(), "Vollbild");
    EXPECT_EQ(mViewer->menuBar()->actions().value(0), form.menuView->menuAction());

    mViewer->showMainWindow();
    EXPECT_TRUE(mViewer->isVisible());
    mViewer->hideMainWindow();
    EXPECT_FALSE(mViewer->isVisible());
}

TEST_F(RemoteViewer, TheFitEntryAndFullScreenEntryToggle)
{
    auto const& form = mViewer->form();
    form.actionScaleToFitWindowSize->trigger();
    EXPECT_FALSE(mViewer->view()->isScalingContent());
    form.actionScaleToFitWindowSize->trigger();
    EXPECT_TRUE(mViewer->view()->isScalingContent());

    std::vector<ClientRemoteViewer*> requests;
    QObject::connect(mViewer.get(), &ClientRemoteViewer::toggleFullscreenRequest,
        [&](ClientRemoteViewer* viewer) { requests.push_back(viewer); });
    mViewer->showMainWindow();
    settle();
    for (bool fullScreen : { true, false, true }) {
        form.actionFullscreen->trigger();
        settle();
        EXPECT_EQ(mViewer->isFullScreen(), fullScreen);
    }
    EXPECT_EQ(requests, std::vector<ClientRemoteViewer*>(3, mViewer.get()));
}

TEST_F(RemoteViewer, ControlAndTitleFollowTheResource)
{
    change("Anna Schmidt", true);
    EXPECT_EQ(interaction(), cRemoteControl);
    EXPECT_EQ(mViewer->windowTitle(), "Anna Schmidt");
    change("SessionName 12345678", false);
    EXPECT_EQ(interaction(), cPointerMouse);
    EXPECT_EQ(mViewer->windowTitle(), "SessionName 12345678");

    // Another resource: the window follows it and no longer the first.
    SmartPtr<SettableResource> other = new SettableResource();
    other->name = "Bernd";
    other->controller = true;
    mViewer->set(other);
    EXPECT_EQ(mViewer->windowTitle(), "Bernd");
    EXPECT_EQ(interaction(), cRemoteControl);
    change("Anna Schmidt", false);
    EXPECT_EQ(mViewer->windowTitle(), "Bernd");
    EXPECT_EQ(interaction(), cRemoteControl);
    mViewer->set(mResource);
    other = nullptr;
}

TEST_F(RemoteViewer, LosingTheFocusReleasesTheRemoteInput)
{
    mEndpoint->journal.clear();
    QFocusEvent gained(QEvent::FocusIn);
    QApplication::sendEvent(mViewer.get(), &gained);
    EXPECT_TRUE(mEndpoint->journal.empty());
    QFocusEvent lost(QEvent::FocusOut);
    QApplication::sendEvent(mViewer.get(), &lost);
    EXPECT_EQ(mEndpoint->journal, std::vector<std::string> { "flushState" });
}

TEST_F(RemoteViewer, WithoutAnEndpointThereIsNoPictureAndNothingBreaks)
{
    SmartPtr<SettableResource> empty = new SettableResource();
    empty->name = "Sitzung";
    ClientRemoteViewer viewer(nullptr, nullptr, nullptr, empty);
    EXPECT_EQ(viewer.view(), nullptr);
    EXPECT_EQ(viewer.centralWidget(), viewer.form().centralwidget);
    EXPECT_EQ(viewer.windowTitle(), "Sitzung");
    viewer.form().actionScaleToFitWindowSize->trigger();
    QFocusEvent lost(QEvent::FocusOut);
    QApplication::sendEvent(&viewer, &lost);
    EXPECT_EQ(ClientRemoteViewer::liveInstances(), 2u);
}

} // namespace client_remote_viewer_test
