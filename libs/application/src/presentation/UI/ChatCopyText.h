// The text the chat and history views copy: one line per posting in record order, the author
// left-aligned in 40 bytes (a longer one whole), then the posting's display text and a line feed.
// An empty record gives an empty text. No state; any thread.
#pragma once

#include "domainmodel/session/Posting.h"

#include <string>

std::string chatRecordCopyText(application::dm::ChatRecord const& record);
