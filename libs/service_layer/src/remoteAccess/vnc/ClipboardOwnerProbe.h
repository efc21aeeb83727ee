// service::clipboardOwnerAnswers: whether the X display's CLIPBOARD selection can be read without a
// long wait. Qt's clipboard waits 5 s for each of its requests to an owner that never answers (a
// stopped or hung program), three of them for one text, on the application's thread. This asks the
// owner for its targets on a connection of its own and waits at most `timeoutMs` for the answer.
// True where no selection has an owner, or where there is no X display to ask (DISPLAY unset). Any
// thread.
#pragma once

namespace service {

bool clipboardOwnerAnswers(unsigned timeoutMs);

} // namespace service
