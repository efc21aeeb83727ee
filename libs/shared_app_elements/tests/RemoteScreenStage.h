// A stage for the remote-screen views: the main thread's message loop as the program has it, a
// shown window holding the view under test beside a line edit that can take the focus away, and a
// recording endpoint with a pattern picture.
#pragma once

#include "RecordingEndpoint.h"

#include "threading/MessageLoop.h"

#include <QApplication>
#include <QColor>
#include <QImage>
#include <QLineEdit>
#include <QWidget>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>

namespace app_elements::test {

// Red counts x, green counts y (both below 256 in these tests), blue is fixed: every pixel tells
// where it came from.
inline QImage patternImage(QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x % 256, y % 256, 0x80));
    return image;
}

class RemoteScreenStage : public ::testing::Test {
protected:
    void SetUp() override
    {
        mLoop = new hx::MessageLoop;
        mLoop->AssignCurrentForeignThread();
        mWindow = std::make_unique<QWidget>();
        mWindow->resize(640, 480);
        mOther = new QLineEdit(mWindow.get());
        mOther->setGeometry(600, 440, 40, 40);
    }
    void TearDown() override
    {
        mWindow.reset();
        settle();
        mLoop->EndForAssignedThread();
        delete mLoop;
    }
    // Qt events, then the tasks posted to the main thread and what they post in turn.
    static void settle()
    {
        for (int i = 0; i < 10; ++i)
            QApplication::processEvents(QEventLoop::AllEvents);
    }
    void showWindow()
    {
        mWindow->show();
        QApplication::setActiveWindow(mWindow.get());
        settle();
        ASSERT_EQ(QApplication::activeWindow(), mWindow.get());
    }
    static bool waitUntil(std::function<bool()> const& condition)
    {
        auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }
    void focus(QWidget* widget)
    {
        widget->setFocus(Qt::OtherFocusReason);
        ASSERT_TRUE(waitUntil([&] { return widget->hasFocus(); }));
    }

    hx::MessageLoop* mLoop = nullptr;
    std::unique_ptr<QWidget> mWindow;
    QLineEdit* mOther = nullptr;
};

} // namespace app_elements::test
