// service::TopLevelWindowInfo: one top-level window of the local system as the capture side
// describes it (names, region, position, transparency, z-value), shared through SmartPtr, with the
// kinds of change a window undergoes. Descriptions are values of the thread that holds them; the
// name table of the changes is complete before main and may be read on any thread.
#pragma once

#include "EnumNames.h"
#include "applicationsharing/WindowProperties.h"
#include "delegate/SmartPtr.h"
#include "graphic/Rect.h"
#include "graphic/Region.h"

#include <cstdint>
#include <iosfwd>
#include <string>

namespace service {

class TopLevelWindowInfo : public hx::smart_ptr::Obj {
public:
    enum WindowChange : int32_t {
        NoChange = 0,
        CreatedWindow = 1,
        RemovedWindow = 2,
        CreatedApplication = 4,
        RemovedApplication = 8,
        ChangedPosition = 16,
        ChangedRegion = 32,
        ChangedContent = 64,
        ChangedZValue = 128,
        ChangedTitle = 256,
        ChangedTransparency = 512,
        ChangedBackground = 1024,
        EnterSizeMove = 2048,
        ExitSizeMove = 4096,
        ChangedFocus = 8192,
        ChangedVisibility = 0x4000,
        ChangedWindowType = 0x8000,
        ChangedWorkspace = 0x10000,
        ChangedMemorySize = 0x20000,
        FilesDroped = 0x40000,
        StartUpdateSeq = 0x80000,
        StopUpdateSeq = 0x100000,
        ChangedWindowProperties = ChangedPosition | ChangedRegion | ChangedZValue | ChangedTitle | ChangedTransparency
            | ChangedBackground | ChangedWindowType,
        AllChanged = 0x1FFFF,
    };

    ~TopLevelWindowInfo() override = default;

    virtual int Update(int) = 0;
    virtual std::string toStringComplete() const;
    virtual std::string toStringShort() const;
    virtual std::string toString() const;
    virtual void SetSyntheticColor(unsigned int color) = 0;
    virtual std::string GetFileName() const = 0;
    virtual std::string const& GetDesktopName() const = 0;
    virtual std::string const& GetWindowName() const = 0;
    virtual std::string const& GetClassName() const = 0;
    virtual bool AllowsSingleWindowCapturing() const = 0;
    virtual int getComposition() const = 0;
    // False without a region; a window of the transparent type is visible unless fully transparent.
    virtual bool IsVisible() const;
    virtual bool IsOwnApplicationWindow() const = 0;
    virtual bool HasInputFocus() const = 0;
    virtual uint32_t GetColorKey() const = 0;
    virtual uint8_t GetTransparency() const = 0;
    virtual uint32_t GetSystemWindowHandle() const = 0;
    virtual uint32_t GetOwnerWindow() const = 0;
    virtual uint64_t GetOwningProcess() const = 0;
    virtual uint64_t GetOwningThread() const = 0;
    virtual hx::Region const& GetWindowRegion() const = 0;
    virtual hx::Point const& GetWindowRegionOffset() const = 0;
    virtual hx::Point const& GetWindowPos() const = 0;
    virtual uint32_t GetBackgroundColor() const = 0;
    virtual uint32_t GetSyntheticColor() const = 0;
    virtual int GetZValue() const = 0;
    virtual hx::Rect GetDisplayArea() const = 0;
    virtual bool IsFirefox() const { return false; }
    virtual bool isFirefoxMenu() const { return false; }
    virtual bool IsWord2010() const { return false; }
    virtual bool IsFaces() const { return false; }
    virtual bool isValid() const = 0;
    virtual void SetTransparency(unsigned char transparency) = 0;
    virtual void SetClassName(std::string const& name) = 0;
    virtual void SetDesktopName(std::string const& name) = 0;
    virtual void SetClientRegion(hx::Region const& region) = 0;
    virtual void SetWindowRegion(hx::Region const& region) = 0;
    virtual void SetWindowPosition(hx::Point const& position) = 0;
    virtual void SetWindowRegionOffset(hx::Point const& offset) = 0;

    // A single window of the desktop type that stands for the whole display.
    static SmartPtr<TopLevelWindowInfo> Create(unsigned int handle);
    // The two handles just below the all-ones handle.
    static bool isFakedWindowHandle(unsigned int handle);

protected:
    TopLevelWindowInfoType mType = DEFAULT;
};

extern hx::EnumNameMap const WindowChange2String;
extern hx::ReverseEnumMap _reverseWindowChange41;

// The name, or "unknown TopLevelWindowInfo_WindowChange id (<n>)" for a value without one (any
// combination of bits but the two named unions).
std::ostream& operator<<(std::ostream& out, TopLevelWindowInfo::WindowChange change);
std::istream& operator>>(std::istream& in, TopLevelWindowInfo::WindowChange& change);

} // namespace service
