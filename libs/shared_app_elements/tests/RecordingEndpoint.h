// A remote-access endpoint for the remote-screen views' tests: monitors and a picture of the
// test's choosing, and a journal of every input and clipboard call in the order they came. It
// keeps the real contract: calls come on its thread, signals are raised by the test.
#pragma once

#include "remoteAccess/IRemoteAccessEndpoint.h"

#include <QImage>

#include <memory>
#include <string>
#include <vector>

namespace app_elements::test {

class RecordingEndpoint : public service::IRemoteAccessEndpoint {
public:
    using MouseAction = service::remote_control::MouseAction;
    using KeyboardAction = service::remote_control::KeyboardAction;

    explicit RecordingEndpoint(std::vector<QRect> monitors) { setMonitors(std::move(monitors)); }

    // Monitors and their bounding virtual screen; the picture is made to cover it.
    void setMonitors(std::vector<QRect> monitors)
    {
        mMonitors = std::move(monitors);
        mRegion = QRegion();
        mScreen = QRect();
        for (QRect const& monitor : mMonitors) {
            mRegion += monitor;
            mScreen |= monitor;
        }
    }
    void setImage(QImage const& image) { mImage = std::make_shared<QImage>(image); }
    void dropImage() { mImage.reset(); }

    std::vector<QRect> const& monitors() const override { return mMonitors; }
    QRect const& virtualScreen() const override { return mScreen; }
    QRegion const& monitorRgn() const override { return mRegion; }
    std::shared_ptr<QImage> image() const override { return mImage; }
    void connectAppsharing(sl::Url const&, sl::Url const&) override { }
    void connectClipboard(sl::Url const&) override { }
    void connectPointerMouse(sl::Url const&) override { }
    void disconnectAll() override { }

    void controlKeyboard(KeyboardAction const&) override { journal.push_back("controlKeyboard"); }
    void controlMouse(MouseAction const& action) override
    {
        journal.push_back("controlMouse");
        controlled.push_back(action);
    }
    void pointerMouse(MouseAction const& action) override
    {
        journal.push_back("pointerMouse");
        pointed.push_back(action);
    }
    void flushState() override { journal.push_back("flushState"); }

    bool isRecordable() const override { return false; }
    bool isRecording() const override { return false; }
    bool isPause() const override { return false; }
    void startRecording(std::string const&, std::string const&) override { }
    void pauseRecording() override { }
    void resumeRecording() override { }
    void stopRecording() override { }
    uint32_t getRecordingDurationMs() const override { return 0; }
    uint32_t getRecordingSizeBytes() const override { return 0; }

    void snapshotLocalClipboard() override { journal.push_back("snapshotLocalClipboard"); }
    void snapshotRemoteClipboard() override { journal.push_back("snapshotRemoteClipboard"); }
    bool hasLocalClipboardChanged() override
    {
        journal.push_back("hasLocalClipboardChanged");
        return clipboardsChanged;
    }
    bool hasRemoteClipboardChanged() override
    {
        journal.push_back("hasRemoteClipboardChanged");
        return clipboardsChanged;
    }
    void offerLocalClipboardRemote() override { journal.push_back("offerLocalClipboardRemote"); }
    void offerRemoteClipboardLocal() override { journal.push_back("offerRemoteClipboardLocal"); }

    std::vector<std::string> journal;
    std::vector<MouseAction> controlled;
    std::vector<MouseAction> pointed;
    // What both "changed" questions answer.
    bool clipboardsChanged = true;

private:
    std::vector<QRect> mMonitors;
    QRect mScreen;
    QRegion mRegion;
    std::shared_ptr<QImage> mImage;
};

} // namespace app_elements::test
