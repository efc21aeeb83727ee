/*
 * Walks the record in its own order, skipping null postings, and pads by bytes, so multi-byte
 * names fill fewer visible columns than others.
 */
#include "presentation/UI/ChatCopyText.h"

std::string chatRecordCopyText(application::dm::ChatRecord const& record)
{
    std::string text;
    for (auto const& [key, posting] : record) {
        if (!posting)
            continue;
        std::string author = posting->author();
        if (author.size() < 40)
            author.append(40 - author.size(), ' ');
        text.append(author).append(posting->postingText()).append("\n");
    }
    return text;
}
