/*
 * Turns an abstract into one block of text and hands it to the system clipboard. The text is
 * finished in memory before the clipboard is touched, so composing it has no thread check while
 * both copying methods do. No method keeps state between calls.
 */
#include "domainmodel/readmodel/InquiryAbstractToClipboardService.h"

#include "domainmodel/readmodel/InquiryAbstractValue.h"
#include "threading/MainThreadCheck.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QString>

namespace application::dm {

namespace {

constexpr size_t cAuthorWidth = 40;

// The literal given last is Qt's disambiguation, not the context, so the translation is looked up
// under "QObject" with that remark; without a translation the word itself comes back.
std::string abstractHeader(char const* word)
{
    std::string line = QCoreApplication::translate("QObject", word, "InquiryAbstractToClipboardService").toStdString();
    line.append(":\n");
    return line;
}

} // namespace

std::string InquiryAbstractToClipboardService::postingLines(ChatRecord const& record)
{
    std::string text;
    for (auto const& [key, posting] : record) {
        if (!posting)
            continue;
        std::string const& author = posting->author();
        text.append(author);
        // The test also guards the subtraction, which is unsigned and would wrap for longer names:
        // 12 bytes get 28 blanks, 40 or more get none.
        if (author.size() < cAuthorWidth)
            text.append(cAuthorWidth - author.size(), ' ');
        text.append(posting->postingText());
        text.push_back('\n');
    }
    return text;
}

std::string InquiryAbstractToClipboardService::createReport(SmartPtr<InquiryAbstractValue> const& abstract)
{
    std::string report = abstractHeader("Supporter");
    report.append(abstract->supporterName);
    report.append("\n\n");
    report.append(abstractHeader("Nachrichten"));
    report.append(postingLines(abstract->chatRecord));
    report.append("\n\n");
    report.append(abstractHeader("Verlauf"));
    report.append(postingLines(abstract->historyRecord));
    report.append("\n\n");
    return report;
}

void InquiryAbstractToClipboardService::copyReport(std::string const& report)
{
    HX_CHECK_MAIN_THREAD("InquiryAbstractToClipboardService::copyReport");
    if (QClipboard* const clipboard = QGuiApplication::clipboard())
        clipboard->setText(QString::fromStdString(report), QClipboard::Clipboard);
}

void InquiryAbstractToClipboardService::copyReportToClipboard(SmartPtr<InquiryAbstractValue> const& abstract)
{
    HX_CHECK_MAIN_THREAD("InquiryAbstractToClipboardService::copyReportToClipboard");
    copyReport(createReport(abstract));
}

} // namespace application::dm
