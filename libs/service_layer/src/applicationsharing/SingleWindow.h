// service::SingleWindow: the whole virtual display as one window, the only window the
// single-window list (OnlyOneWindowTLWIL) knows. Its region is the union of the displays when it
// is made. A value of the thread that holds it.
#pragma once

#include "applicationsharing/TopLevelWindowInfo.h"

#include <cstdint>
#include <string>

namespace service {

class SingleWindow : public TopLevelWindowInfo {
public:
    SingleWindow();
    SingleWindow(unsigned int handle, TopLevelWindowInfoType type);

    int Update(int) override { return 0; }
    void SetSyntheticColor(unsigned int color) override { mSyntheticColor = color; }
    std::string GetFileName() const override { return mFileName; }
    std::string const& GetDesktopName() const override { return mDesktopName; }
    std::string const& GetWindowName() const override { return mWindowName; }
    std::string const& GetClassName() const override { return mClassName; }
    bool AllowsSingleWindowCapturing() const override { return true; }
    int getComposition() const override { return 1; }
    bool IsOwnApplicationWindow() const override { return false; }
    bool HasInputFocus() const override { return true; }
    uint32_t GetColorKey() const override { return 0; }
    uint8_t GetTransparency() const override { return mTransparency; }
    uint32_t GetSystemWindowHandle() const override { return mHandle; }
    uint32_t GetOwnerWindow() const override { return 0xFFFFFFFFu; }
    uint64_t GetOwningProcess() const override { return mOwningProcess; }
    uint64_t GetOwningThread() const override { return mOwningThread; }
    hx::Region const& GetWindowRegion() const override { return mWindowRegion; }
    hx::Point const& GetWindowRegionOffset() const override;
    hx::Point const& GetWindowPos() const override { return mWindowPos; }
    uint32_t GetBackgroundColor() const override { return mBackgroundColor; }
    uint32_t GetSyntheticColor() const override { return mSyntheticColor; }
    int GetZValue() const override { return mZValue; }
    hx::Rect GetDisplayArea() const override { return mDisplayArea; }
    bool IsFirefox() const override { return true; }
    // False for the handles 0, 0xFFFFFFFF and 0xFFFFFFFE.
    bool isValid() const override;
    void SetTransparency(unsigned char transparency) override { mTransparency = transparency; }
    void SetClassName(std::string const& name) override { mClassName = name; }
    void SetDesktopName(std::string const& name) override { mDesktopName = name; }
    void SetClientRegion(hx::Region const&) override { }
    void SetWindowRegion(hx::Region const& region) override { mWindowRegion = region; }
    void SetWindowPosition(hx::Point const& position) override { mWindowPos = position; }
    void SetWindowRegionOffset(hx::Point const&) override { }

    // The type it was made with; the description's own type stays DEFAULT.
    TopLevelWindowInfoType windowType() const { return mWindowType; }

private:
    uint64_t mOwningProcess;
    // Nothing sets it: a process-wide window belongs to no thread.
    uint64_t mOwningThread = 0;
    uint32_t mHandle;
    std::string mFileName;
    hx::Point mWindowPos;
    hx::Region mWindowRegion;
    hx::Rect mDisplayArea;
    std::string mWindowName = "Super Single Window to rule them all";
    uint32_t mBackgroundColor = 0;
    uint32_t mSyntheticColor = 0x7F7F7F7Fu;
    TopLevelWindowInfoType mWindowType;
    std::string mClassName;
    std::string mDesktopName;
    uint8_t mTransparency = 0;
    int mZValue = 1;
};

} // namespace service
