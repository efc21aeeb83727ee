// application::dm::InquiryAbstractToClipboardService: the plain-text report of an end-of-session
// abstract for the clipboard: the supporter, the chat's and the history's postings. Each posting
// is one line: its author padded with blanks to 40 bytes (a longer one whole), then its text.
// Lines end with a line feed only.
//
// Main thread: it owns the clipboard (checked in debug builds).
#pragma once

#include "delegate/SmartPtr.h"
#include "domainmodel/session/Posting.h"

#include <string>

namespace application::dm {

class InquiryAbstractValue;

class InquiryAbstractToClipboardService {
public:
    static void copyReportToClipboard(SmartPtr<InquiryAbstractValue> const& abstract);
    static std::string createReport(SmartPtr<InquiryAbstractValue> const& abstract);
    // Replaces the clipboard's text.
    static void copyReport(std::string const& report);

    // One line per posting, in the record's order; empty for an empty record.
    static std::string postingLines(ChatRecord const& record);
};

} // namespace application::dm
