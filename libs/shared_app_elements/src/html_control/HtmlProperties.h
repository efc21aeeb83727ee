// application::presentation::UI::HtmlProperties: the window an HTML page asks for, read from the
// page's own meta tags (width, height, position, chrome, type, title, hasSystemChrome, colorkey,
// lifetimeMs). retrieveSync downloads the page through the download manager and fills the fields;
// retrieveAsync does the same on the thread pool and reports to the caller's function there.
//
// The download is waited for on the manager's end of download, at most the retrieval limit; a
// download that has not ended by then is cancelled and gives sl_TimeOut. Tags are found only as
// written in lower case with name before content; missing values fall back to defaults, never an
// error. One thread at a time: the owner fills it through one retrieval, then reads it.
#pragma once

#include "ErrorID.h"
#include "delegate/CallBack.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "plumo_rand.h"
#include "transport/Url.h"

#include <QRect>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace hx::mem {
class MemoryAtomList;
} // namespace hx::mem

namespace sl::transport {
class DownloadManager;
} // namespace sl::transport

namespace application::presentation::UI {

class HtmlProperties : public hx::smart_ptr::Obj, public hx::delegate::CallBack {
public:
    static inline std::string const cCenter = "CENTER";
    static inline std::string const cRandomAroundCenter = "RANDOM_AROUND_CENTER";
    // A page that has not arrived by then is given up.
    static constexpr std::chrono::milliseconds cRetrievalLimit { 30000 };

    using Done = std::function<void(hx::ErrorID)>;

    HtmlProperties();

    hx::ErrorID retrieveSync(std::shared_ptr<sl::transport::DownloadManager> const& manager, std::string const& address,
        sl::Url const& proxy, std::chrono::milliseconds limit = cRetrievalLimit);
    // Returns at once; `done` runs on a pool thread. The task holds a reference to this object, which
    // must therefore be held by a SmartPtr.
    void retrieveAsync(std::shared_ptr<sl::transport::DownloadManager> const& manager, std::string const& address,
        sl::Url const& proxy, Done const& done, std::chrono::milliseconds limit = cRetrievalLimit);
    void wrapRetrieveSync(std::shared_ptr<sl::transport::DownloadManager> const& manager, std::string const& address,
        sl::Url const& proxy, Done const& done, std::chrono::milliseconds limit);

    // Fills the fields from the page, placed on the screen that holds the mouse cursor.
    void completeProperties(hx::mem::MemoryAtomList const& page);
    // The same on the given screen (Qt geometry: right and bottom inclusive).
    void completeProperties(hx::mem::MemoryAtomList const& page, QRect const& screen);

    // The page without the spaces outside double-quoted strings.
    static std::vector<char> compactPage(std::vector<char> const& page);
    // The value of <meta name="name" content="value"> in compacted text, trimmed of spaces.
    static std::string getMeta(std::vector<char> const& text, std::string const& name);
    static std::string getMeta(std::vector<char> const& text, std::string const& name, std::string const& fallback);
    static uint32_t getMetaAsUInt(std::vector<char> const& text, std::string const& name, uint32_t fallback);
    // strtoul with base 0, cut to 32 bits; `fallback` only when the number is out of range.
    static uint32_t asUInt(std::string const& text, uint32_t fallback);
    // The bits of the CHROME names in the list; unknown names add nothing.
    static uint32_t chromeFromList(std::string const& list);
    // Moves `rect` (at 0, 0) by the placement rule on the screen.
    static hx::Rect placeOnScreen(
        hx::Rect const& rect, std::string const& position, QRect const& screen, hx::plumo_rand& random);

    std::string mPageAddress;
    hx::Rect mRect;
    uint32_t mChrome = 0;
    bool mHasSystemChrome = false;
    std::string mTitle;
    std::string mType;
    uint32_t mColorKey = 0;
    uint32_t mLifetimeMs = 0;
    std::string mPosition;
    hx::ErrorID mError = hx::NoError;
    hx::plumo_rand mRandom;
};

} // namespace application::presentation::UI
