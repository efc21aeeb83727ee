/*
 * Turns window descriptions and window changes into text, and supplies the defaults that concrete
 * descriptions inherit. The three text methods read through the virtual getters, so the output
 * follows whatever the derived class returns; the complete form extends the normal one, and the
 * normal and short forms ask IsVisible for their last part. The stream operators for changes share
 * one name table, so writing and reading use the same spellings. Create ties the abstract type to
 * SingleWindow.
 */
#include "applicationsharing/TopLevelWindowInfo.h"

#include "applicationsharing/SingleWindow.h"

#include <ios>
#include <sstream>

namespace service {

// Holds single bits and two unions: ChangedWindowProperties is 0x87B0, while AllChanged covers
// bits 0 to 16 and so leaves out ChangedMemorySize, FilesDroped and both UpdateSeq values. A mix
// such as ChangedPosition | ChangedRegion (48) has no entry.
hx::EnumNameMap const WindowChange2String = {
    { TopLevelWindowInfo::NoChange, "TopLevelWindowInfo::NoChange" },
    { TopLevelWindowInfo::CreatedWindow, "TopLevelWindowInfo::CreatedWindow" },
    { TopLevelWindowInfo::RemovedWindow, "TopLevelWindowInfo::RemovedWindow" },
    { TopLevelWindowInfo::CreatedApplication, "TopLevelWindowInfo::CreatedApplication" },
    { TopLevelWindowInfo::RemovedApplication, "TopLevelWindowInfo::RemovedApplication" },
    { TopLevelWindowInfo::ChangedPosition, "TopLevelWindowInfo::ChangedPosition" },
    { TopLevelWindowInfo::ChangedRegion, "TopLevelWindowInfo::ChangedRegion" },
    { TopLevelWindowInfo::ChangedContent, "TopLevelWindowInfo::ChangedContent" },
    { TopLevelWindowInfo::ChangedZValue, "TopLevelWindowInfo::ChangedZValue" },
    { TopLevelWindowInfo::ChangedTitle, "TopLevelWindowInfo::ChangedTitle" },
    { TopLevelWindowInfo::ChangedTransparency, "TopLevelWindowInfo::ChangedTransparency" },
    { TopLevelWindowInfo::ChangedBackground, "TopLevelWindowInfo::ChangedBackground" },
    { TopLevelWindowInfo::EnterSizeMove, "TopLevelWindowInfo::EnterSizeMove" },
    { TopLevelWindowInfo::ExitSizeMove, "TopLevelWindowInfo::ExitSizeMove" },
    { TopLevelWindowInfo::ChangedFocus, "TopLevelWindowInfo::ChangedFocus" },
    { TopLevelWindowInfo::ChangedVisibility, "TopLevelWindowInfo::ChangedVisibility" },
    { TopLevelWindowInfo::ChangedWindowType, "TopLevelWindowInfo::ChangedWindowType" },
    { TopLevelWindowInfo::ChangedWorkspace, "TopLevelWindowInfo::ChangedWorkspace" },
    { TopLevelWindowInfo::ChangedMemorySize, "TopLevelWindowInfo::ChangedMemorySize" },
    { TopLevelWindowInfo::FilesDroped, "TopLevelWindowInfo::FilesDroped" },
    { TopLevelWindowInfo::StartUpdateSeq, "TopLevelWindowInfo::StartUpdateSeq" },
    { TopLevelWindowInfo::StopUpdateSeq, "TopLevelWindowInfo::StopUpdateSeq" },
    { TopLevelWindowInfo::ChangedWindowProperties, "TopLevelWindowInfo::ChangedWindowProperties" },
    { TopLevelWindowInfo::AllChanged, "TopLevelWindowInfo::AllChanged" },
};

hx::ReverseEnumMap _reverseWindowChange41 { nullptr };

std::ostream& operator<<(std::ostream& out, TopLevelWindowInfo::WindowChange change)
{
    return hx::writeEnum(out, WindowChange2String, "TopLevelWindowInfo_WindowChange", change);
}

std::istream& operator>>(std::istream& in, TopLevelWindowInfo::WindowChange& change)
{
    return hx::readEnum(in, WindowChange2String, _reverseWindowChange41, change);
}

namespace {

constexpr char const* cTab = "    ";
constexpr char const* cDoubleTab = "        ";

} // namespace

std::string TopLevelWindowInfo::toString() const
{
    std::ostringstream text;
    text << cTab << "Window '" << GetWindowName() << "' on '" << GetDesktopName() << "'\n";
    text << cDoubleTab << "Filename:     '" << GetFileName() << "'\n";
    text << cDoubleTab << "Classname:    '" << GetClassName() << "'\n";
    text << cDoubleTab << "Allow Single Capturing: " << (AllowsSingleWindowCapturing() ? 1 : 0) << "\n";
    text << cDoubleTab << "Display Area: " << GetDisplayArea() << "\n";
    text << cDoubleTab << "Position:     " << GetWindowPos() << "\n";
    // Without the cast the uint8_t would be streamed as a character, so 65 would appear as "A".
    text << cDoubleTab << "Transparency: " << unsigned(GetTransparency()) << "\n";
    text << cDoubleTab << "Type:         0x" << std::hex << int32_t(mType) << std::dec;
    if (IsVisible())
        text << cDoubleTab << "is visible";
    return text.str();
}

std::string TopLevelWindowInfo::toStringShort() const
{
    std::ostringstream text;
    text << cTab << "Window '" << GetWindowName() << "' on '" << GetDesktopName() << "'\n";
    text << cDoubleTab << "Display Area: " << GetDisplayArea() << "\n";
    text << cDoubleTab << (IsVisible() ? "is visible" : "is NOT visible");
    return text.str();
}

std::string TopLevelWindowInfo::toStringComplete() const
{
    std::ostringstream text;
    // toString ends without a line break, so one is added before the extra fields; being virtual,
    // it also brings in a subclass's own version.
    text << toString() << "\n";
    text << cDoubleTab << "Id:           " << GetSystemWindowHandle() << "\n";
    text << cDoubleTab << "ZValue:       " << GetZValue();
    return text.str();
}

bool TopLevelWindowInfo::IsVisible() const
{
    if (GetWindowRegion().NumRects() == 0)
        return false;
    // Transparency counts only when the type has this bit: 254 is then still visible and 255 is
    // not, while without the bit even 255 is visible.
    if (mType & IS_TRANSPARENT)
        return GetTransparency() != 255;
    return true;
}

SmartPtr<TopLevelWindowInfo> TopLevelWindowInfo::Create(unsigned int handle)
{
    // Each call builds a new object with its own display snapshot, owned by the returned pointer.
    // The handle is not checked here: 0 still gives a non-empty pointer, whose isValid is false.
    // The cast is needed because combining the flags yields an integer.
    return SmartPtr<TopLevelWindowInfo>(new SingleWindow(handle, TopLevelWindowInfoType(IS_DESKTOP | IS_FAKE_WINDOW)));
}

bool TopLevelWindowInfo::isFakedWindowHandle(unsigned int handle)
{
    // A separate question from SingleWindow::isValid, which accepts 0xFFFFFFFD but rejects
    // 0xFFFFFFFE.
    return handle == 0xFFFFFFFDu || handle == 0xFFFFFFFEu;
}

} // namespace service
