#include "remoteAccess/vnc/VncRemoteAccessEndpoint.h"

#include "FullLog.h"
#include "delegate/Signal.h"
#include "delegate/Task.h"
#include "network/NetworkConnectionService.h"
#include "remoteAccess/vnc/ClipboardOwnerProbe.h"
#include "service/ServiceRepository.h"
#include "threading/ThreadObj.h"

#include <QChar>
#include <QClipboard>
#include <QGuiApplication>
#include <QList>
#include <QString>

namespace service {

namespace {

// How long one round of the loop waits for server data, in microseconds: the loop sees a cleared
// running flag or a finish request that soon.
unsigned const cWaitForServerUs = 500;

// RFB buttons 4 and 5: a wheel step up and down.
int const cWheelUpMask = 8;
int const cWheelDownMask = 16;

// LibVNCServer drops a viewer that sends a longer cut text, and the library's viewer leaves a
// server that sends one: a longer local clipboard is kept back, not sent.
size_t const cMaxCutTextBytes = size_t(1) << 20;

// How long the owner of the local clipboard may take to answer before Qt is let to read it.
unsigned const cClipboardOwnerAnswerMs = 1000;

// A letter with more marks than this is not composed.
qsizetype const cMaxComposedCodePoints = 16;

// Each letter with its combining marks is composed, so that one written with a combining accent
// keeps its Latin-1 form; one '?' for each character beyond Latin-1, a pair of surrogates included.
// Letter by letter: Qt composes a whole text in time that grows with its square.
std::string vncLatin1CutText(QString const& text)
{
    QList<uint> const points = text.toUcs4();
    std::string latin1;
    latin1.reserve(size_t(points.size()));
    auto const add = [&latin1](uint point) { latin1.push_back(point <= 0xff ? char(point) : '?'); };
    for (qsizetype at = 0; at < points.size();) {
        qsizetype end = at + 1;
        while (end < points.size() && QChar::combiningClass(char32_t(points[end])) != 0)
            ++end;
        if (end - at > 1 && end - at <= cMaxComposedCodePoints) {
            QString const letter = QString::fromUcs4(reinterpret_cast<char32_t const*>(points.data() + at), end - at);
            for (uint const point : letter.normalized(QString::NormalizationForm_C).toUcs4())
                add(point);
        } else {
            for (qsizetype point = at; point < end; ++point)
                add(points[point]);
        }
        at = end;
    }
    return latin1;
}

} // namespace

VncRemoteAccessEndpoint::VncRemoteAccessEndpoint(ServiceRepository& repository)
    : mRepository(repository)
    , mRecord(VncViewerRecord::Events {
          .sizeChanged =
              [this](int width, int height) {
                  // The geometry belongs to the owner thread; a size change comes from the loop.
                  hx::threading::ThreadObj* const home = getThreadObj();
                  hx::delegate::bind(this, &VncRemoteAccessEndpoint::updateGeometry,
                      home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>())(width, height);
              },
          .surfaceChanged = [this](QRect const& rect) { mSurfaceChanged(rect); },
          .cursorMoved =
              [this](int x, int y) {
                  mRemoteCursor.update(hx::Point { x, y });
                  mRemoteCursor.update(remote_control::QX_ARROW);
                  mMouseEvent(mRemoteCursor);
              },
      })
{
}

VncRemoteAccessEndpoint::~VncRemoteAccessEndpoint()
{
    onShutdownBegin();
}

void VncRemoteAccessEndpoint::onShutdownBegin()
{
    disconnectAll();
    finishViewerThread();
    disconnect_all();
}

void VncRemoteAccessEndpoint::connect(sl::Url const& url)
{
    checkThread("VncRemoteAccessEndpoint::connect");
    if (url.equals(mUrl))
        return;
    mUrl = url;
    if (mRunning)
        disconnect();
    startAttempt(url);
}

void VncRemoteAccessEndpoint::startAttempt(sl::Url const& url)
{
    uint64_t const attempt = ++mAttempt;
    finishViewerThread();
    mViewerThread = std::make_unique<hx::threading::ThreadObj>("VncRemoteAccessEndpoint", false, true);
    mViewerThread->Start();
    mButtonMask = 0;

    SmartPtr<NetworkConnectionService> const network = mRepository.instance<NetworkConnectionService>();
    if (!network) {
        onFail(hx::sl_WrongState);
        return;
    }
    // Answers come later on this thread; both are cut when the endpoint shuts down.
    SmartPtr<hx::threading::ThreadInfo> const home = getThreadObj() ? getThreadObj()->getInfo() : nullptr;
    auto ready = hx::delegate::bind(this, &VncRemoteAccessEndpoint::onLocalPortForwarding, home);
    auto failed = hx::delegate::bind(this, &VncRemoteAccessEndpoint::onForwardingFailed, home);
    network->addLocalPortForwarding(
        url, [ready, attempt](sl::Url const& local) { ready(local, attempt); },
        [failed, attempt](hx::ErrorID error) { failed(error, attempt); });
}

void VncRemoteAccessEndpoint::onLocalPortForwarding(sl::Url const& localUrl, uint64_t attempt)
{
    checkThread("VncRemoteAccessEndpoint::onLocalPortForwarding");
    if (attempt != mAttempt)
        return;
    if (!mRecord.open(localUrl.server() + ":" + localUrl.port(), mUrl.passphrase())) {
        onFail(hx::sl_InvalidServerAddress);
        return;
    }
    mRunning = true;
    mViewerThread->post(new hx::delegate::FunctionTask([this] { runMessageLoop(); }));
    onSuc();
}

void VncRemoteAccessEndpoint::onForwardingFailed(hx::ErrorID error, uint64_t attempt)
{
    if (attempt == mAttempt)
        onFail(error);
}

void VncRemoteAccessEndpoint::runMessageLoop()
{
    hx::ErrorID error = hx::NoError;
    while (mRunning) {
        int const waited = mRecord.waitForMessage(cWaitForServerUs);
        if (waited < 0) {
            error = hx::sl_TimeOut;
            break;
        }
        if (waited > 0 && !mRecord.handleMessage()) {
            error = hx::sl_ConnectionClosed;
            break;
        }
        if (hx::threading::ThreadObj::currentThreadObj()->receivedFinish()) {
            error = hx::sl_DisconnectByUser;
            break;
        }
    }
    // A loop left because the running flag went down ends as the user's disconnect.
    hx::merge(&error, hx::sl_DisconnectByUser);
    mRecord.close();
    hx::threading::ThreadObj* const home = getThreadObj();
    hx::delegate::bind(
        this, &VncRemoteAccessEndpoint::onFail, home ? home->getInfo() : SmartPtr<hx::threading::ThreadInfo>())(error);
}

void VncRemoteAccessEndpoint::disconnect()
{
    checkThread("VncRemoteAccessEndpoint::disconnect");
    // A forwarding still under way belongs to an attempt that is over now.
    ++mAttempt;
    if (!mRunning)
        return;
    mRunning = false;
    finishViewerThread();
}

void VncRemoteAccessEndpoint::disconnectAll()
{
    checkThread("VncRemoteAccessEndpoint::disconnectAll");
    disconnect();
    mUrl.clear();
}

void VncRemoteAccessEndpoint::finishViewerThread()
{
    if (!mViewerThread)
        return;
    mViewerThread->FinishThread();
    mViewerThread.reset();
}

void VncRemoteAccessEndpoint::onSuc()
{
    HX_LOG(LogProfile) << "Connection to server " << mUrl.toString() << " established" << std::endl;
}

void VncRemoteAccessEndpoint::onFail(hx::ErrorID error)
{
    checkThread("VncRemoteAccessEndpoint::onFail");
    if (mRunning) {
        mRunning = false;
        finishViewerThread();
    }
    HX_LOG(LogProfile) << "Connection to address " << mUrl.toString() << " failed due to " << error << std::endl;
}

void VncRemoteAccessEndpoint::updateGeometry(int width, int height)
{
    QRect const screen(0, 0, width, height);
    mMonitors = { screen };
    mVirtualScreen = screen;
    mMonitorRgn = QRegion(screen);
    mGeometryChanged();
}

void VncRemoteAccessEndpoint::controlKeyboard(remote_control::KeyboardAction const& action)
{
    checkThread("VncRemoteAccessEndpoint::controlKeyboard");
    mRecord.sendKey(action.mX11, action.mPressed);
}

int VncRemoteAccessEndpoint::nextButtonMask(int mask, uint32_t modifiers)
{
    int const down = int(modifiers >> 4) & 0xF;
    int const up = int(modifiers) & 0xF;
    return (mask | down) & ~up;
}

void VncRemoteAccessEndpoint::controlMouse(remote_control::MouseAction const& action)
{
    checkThread("VncRemoteAccessEndpoint::controlMouse");
    mLastControlAction = action;
    int const x = action.mPos.x;
    int const y = action.mPos.y;
    if (action.mWheel > 0)
        mRecord.sendPointer(x, y, cWheelUpMask);
    else if (action.mWheel < 0)
        mRecord.sendPointer(x, y, cWheelDownMask);
    mButtonMask = nextButtonMask(mButtonMask, action.mModifiers);
    mRecord.sendPointer(x, y, mButtonMask);
}

void VncRemoteAccessEndpoint::flushState()
{
    checkThread("VncRemoteAccessEndpoint::flushState");
    mRecord.sendPointer(mLastControlAction.mPos.x, mLastControlAction.mPos.y, 0);
}

std::optional<std::string> VncRemoteAccessEndpoint::currentLocalClipboard()
{
    // Without a GUI application there is no system clipboard to read.
    if (!qGuiApp)
        return std::string();
    QClipboard* const clipboard = QGuiApplication::clipboard();
    // Qt answers for its own selection without asking the display.
    if (!clipboard->ownsClipboard() && !clipboardOwnerAnswers(cClipboardOwnerAnswerMs)) {
        if (!mLocalClipboardOwnerSilent)
            HX_LOG(LogWarning) << "the owner of the local clipboard does not answer; its content is left out ("
                               << hx::sl_TimeOut << ")" << std::endl;
        mLocalClipboardOwnerSilent = true;
        return std::nullopt;
    }
    mLocalClipboardOwnerSilent = false;
    return vncLatin1CutText(clipboard->text(QClipboard::Clipboard));
}

void VncRemoteAccessEndpoint::snapshotLocalClipboard()
{
    checkThread("VncRemoteAccessEndpoint::snapshotLocalClipboard");
    if (std::optional<std::string> text = currentLocalClipboard())
        mLocalClipboardSnapshot = std::move(*text);
}

void VncRemoteAccessEndpoint::snapshotRemoteClipboard()
{
    checkThread("VncRemoteAccessEndpoint::snapshotRemoteClipboard");
    mRemoteClipboardSnapshot = mRecord.remoteCutText();
}

bool VncRemoteAccessEndpoint::hasLocalClipboardChanged()
{
    checkThread("VncRemoteAccessEndpoint::hasLocalClipboardChanged");
    std::optional<std::string> const text = currentLocalClipboard();
    return text && *text != mLocalClipboardSnapshot;
}

bool VncRemoteAccessEndpoint::hasRemoteClipboardChanged()
{
    checkThread("VncRemoteAccessEndpoint::hasRemoteClipboardChanged");
    return mRecord.remoteCutText() != mRemoteClipboardSnapshot;
}

void VncRemoteAccessEndpoint::offerLocalClipboardRemote()
{
    checkThread("VncRemoteAccessEndpoint::offerLocalClipboardRemote");
    std::optional<std::string> const text = currentLocalClipboard();
    if (!text)
        return;
    if (text->size() > cMaxCutTextBytes) {
        HX_LOG(LogWarning) << "the local clipboard of " << text->size() << " bytes was not offered to "
                           << mUrl.toString() << ": cut text is bound to " << cMaxCutTextBytes << " bytes ("
                           << hx::hx_OutOfRessource << ")" << std::endl;
        return;
    }
    mRecord.sendCutText(*text);
}

void VncRemoteAccessEndpoint::offerRemoteClipboardLocal()
{
    checkThread("VncRemoteAccessEndpoint::offerRemoteClipboardLocal");
    if (!qGuiApp)
        return;
    std::string const text = mRecord.remoteCutText();
    // Up to the first zero byte, as the text travels.
    QGuiApplication::clipboard()->setText(QString::fromLatin1(text.c_str()), QClipboard::Clipboard);
}

} // namespace service
