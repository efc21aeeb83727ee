#include "remoteAccess/vnc/VncViewerRecord.h"

#include "transport/Channels/PrivateSocket.h"

#include <rfb/rfbclient.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace service {

namespace {

// The tag under which a record's client data names its viewer.
int const cViewerTag = 0;

// The longest address handed to the library; a longer one is cut.
constexpr size_t cMaxAddressLength = 99;

// A frame buffer the server announces is refused when it is empty or larger than this many
// pixels (three 4K screens side by side fit): a hostile size would otherwise cost gigabytes twice,
// in the library's frame buffer and in the image.
constexpr int64_t cMaxFrameBufferPixels = int64_t(64) << 20;

} // namespace

VncViewerRecord::VncViewerRecord(Events events)
    : mEvents(std::move(events))
{
}

VncViewerRecord::~VncViewerRecord()
{
    close();
}

bool VncViewerRecord::open(std::string const& address, std::string const& password)
{
    std::lock_guard lock(mSendLock);
    std::string const cut = address.substr(0, cMaxAddressLength);
    size_t const colon = cut.rfind(':');
    if (colon == std::string::npos)
        return false;
    rfbClient* const record = rfbGetClient(8, 3, 4);
    free(record->serverHost);
    record->serverHost = strdup(cut.substr(0, colon).c_str());
    record->serverPort = std::atoi(cut.c_str() + colon + 1);
    // Connected here rather than in rfbInitClient, so that the socket, which libvncclient opens
    // without close-on-exec, is kept from the programs Qt starts (the help button's browser, which
    // closes nothing) before the handshake, which may take seconds.
    if (!ConnectToRFBServer(record, record->serverHost, record->serverPort)) {
        rfbClientCleanup(record);
        return false;
    }
    sl::keepFromChildren(record->sock);
    record->listenSpecified = TRUE;
    return initialise(record, password);
}

bool VncViewerRecord::openOnSocket(int socket, std::string const& password)
{
    std::lock_guard lock(mSendLock);
    rfbClient* const record = rfbGetClient(8, 3, 4);
    // The library then takes the socket as the accepted connection of a listening viewer.
    record->sock = socket;
    record->listenSpecified = TRUE;
    return initialise(record, password);
}

bool VncViewerRecord::initialise(_rfbClient* record, std::string const& password)
{
    mPassword = password;
    mDefaultMallocFrameBuffer = record->MallocFrameBuffer;
    record->MallocFrameBuffer = &VncViewerRecord::mallocFrameBuffer;
    record->GotFrameBufferUpdate = &VncViewerRecord::gotFrameBufferUpdate;
    record->GotXCutText = &VncViewerRecord::gotCutText;
    record->HandleCursorPos = &VncViewerRecord::handleCursorPos;
    record->GetPassword = &VncViewerRecord::getPassword;
    record->canHandleNewFBSize = 1;
    rfbClientSetClientData(record, const_cast<int*>(&cViewerTag), this);

    std::string program = "tavolux";
    std::vector<char*> arguments { program.data(), nullptr };
    int count = 1;
    // The record holds a connected socket: as a listening viewer's, the library connects nowhere.
    // On failure it has closed the connection and freed the record.
    if (!rfbInitClient(record, &count, arguments.data()))
        return false;
    mRecord = record;
    return true;
}

bool VncViewerRecord::isOpen() const
{
    std::lock_guard lock(mSendLock);
    return mRecord != nullptr;
}

int VncViewerRecord::waitForMessage(unsigned microseconds)
{
    rfbClient* record = nullptr;
    {
        std::lock_guard lock(mSendLock);
        record = mRecord;
    }
    // Only the thread that closes waits here, so the record stays while it waits.
    return record ? WaitForMessage(record, microseconds) : -1;
}

bool VncViewerRecord::handleMessage()
{
    std::lock_guard lock(mSendLock);
    return mRecord && HandleRFBServerMessage(mRecord);
}

void VncViewerRecord::close()
{
    std::lock_guard lock(mSendLock);
    if (!mRecord)
        return;
    free(mRecord->frameBuffer);
    mRecord->frameBuffer = nullptr;
    rfbClientCleanup(mRecord);
    mRecord = nullptr;
}

void VncViewerRecord::sendKey(uint32_t keysym, bool down)
{
    std::lock_guard lock(mSendLock);
    if (mRecord)
        SendKeyEvent(mRecord, keysym, down);
}

void VncViewerRecord::sendPointer(int x, int y, int buttonMask)
{
    std::lock_guard lock(mSendLock);
    if (mRecord)
        SendPointerEvent(mRecord, x, y, buttonMask);
}

void VncViewerRecord::sendCutText(std::string const& text)
{
    std::lock_guard lock(mSendLock);
    if (mRecord)
        SendClientCutText(mRecord, const_cast<char*>(text.data()), int(text.size()));
}

std::shared_ptr<QImage> VncViewerRecord::image() const
{
    std::lock_guard lock(mImageLock);
    return mImage ? std::make_shared<QImage>(mImage->copy()) : nullptr;
}

std::string VncViewerRecord::remoteCutText() const
{
    std::lock_guard lock(mCutTextLock);
    return mCutText;
}

VncViewerRecord* VncViewerRecord::self(_rfbClient* record)
{
    return static_cast<VncViewerRecord*>(rfbClientGetClientData(record, const_cast<int*>(&cViewerTag)));
}

int8_t VncViewerRecord::mallocFrameBuffer(_rfbClient* record)
{
    VncViewerRecord* const viewer = self(record);
    if (record->width <= 0 || record->height <= 0 || int64_t(record->width) * record->height > cMaxFrameBufferPixels
        || !viewer->mDefaultMallocFrameBuffer(record))
        return FALSE;
    {
        std::lock_guard lock(viewer->mImageLock);
        viewer->mPainter.reset();
        // Holders of the previous image keep it; the painter belongs to the new one.
        viewer->mImage = std::make_shared<QImage>(record->width, record->height, QImage::Format_RGB32);
        viewer->mImage->fill(Qt::black);
        viewer->mPainter = std::make_unique<QPainter>(viewer->mImage.get());
    }
    if (viewer->mEvents.sizeChanged)
        viewer->mEvents.sizeChanged(record->width, record->height);
    return TRUE;
}

void VncViewerRecord::gotFrameBufferUpdate(_rfbClient* record, int x, int y, int w, int h)
{
    VncViewerRecord* const viewer = self(record);
    // A rectangle a hostile server placed outside the frame buffer is not drawn.
    if (x < 0 || y < 0 || w <= 0 || h <= 0 || x > record->width - w || y > record->height - h)
        return;
    int const bytesPerPixel = record->format.bitsPerPixel / 8;
    int const rowLength = record->width * bytesPerPixel;
    uchar const* const origin = record->frameBuffer + y * rowLength + x * bytesPerPixel;
    // Wrapped in place; the frame buffer holds red, green, blue, the image blue, green, red.
    QImage const wrapped(origin, w, h, rowLength, QImage::Format_RGB32);
    QImage const swapped = wrapped.rgbSwapped();
    {
        std::lock_guard lock(viewer->mImageLock);
        if (viewer->mPainter)
            viewer->mPainter->drawImage(QPointF(x, y), swapped);
    }
    if (viewer->mEvents.surfaceChanged)
        viewer->mEvents.surfaceChanged(QRect(x, y, w, h));
}

void VncViewerRecord::gotCutText(_rfbClient* record, char const* text, int length)
{
    VncViewerRecord* const viewer = self(record);
    std::lock_guard lock(viewer->mCutTextLock);
    viewer->mCutText.assign(text, size_t(length < 0 ? 0 : length));
}

int8_t VncViewerRecord::handleCursorPos(_rfbClient* record, int x, int y)
{
    VncViewerRecord* const viewer = self(record);
    if (viewer->mEvents.cursorMoved)
        viewer->mEvents.cursorMoved(x, y);
    return TRUE;
}

char* VncViewerRecord::getPassword(_rfbClient* record)
{
    // The library wipes and frees a password it uses; it refuses a missing one without freeing,
    // so an empty one is not handed over at all.
    std::string const& password = self(record)->mPassword;
    return password.empty() ? nullptr : strdup(password.c_str());
}

} // namespace service
