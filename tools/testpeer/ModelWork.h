// The frame of the commands whose work runs on the peer's own model and is answered once, maybe
// later: refused while the model is not up, the work run on the model's thread (with the supporter
// of supporter-publish where it needs one), its one outcome awaited within cHandlerBound.
#pragma once

#include "Awaited.h"
#include "Commands.h"
#include "PeerModel.h"

#include "ErrorID.h"
#include "delegate/SmartPtr.h"

#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace application::dm {
class Supporter;
} // namespace application::dm

namespace testpeer {

// The error, or NoError and the reply's words, already encoded.
using Outcome = std::pair<hx::ErrorID, std::string>;
using Answer = std::shared_ptr<Awaited<Outcome>>;

// What the reply says when no outcome came in time, and when the outcome is an error.
struct ReplyTexts {
    std::string noAnswer;
    std::string failed;
};

// Run on the model's thread; gives its outcome to `answer`, there or from a later callback.
using ModelWork = std::function<void(PeerModel* model, Answer const& answer)>;
using SupporterWork = std::function<void(
    PeerModel* model, SmartPtr<application::dm::Supporter> const& supporter, Answer const& answer)>;

// The reply to `work`: ok with the outcome's words; sl_TimeOut with `texts.noAnswer` when none came
// in time; the outcome's error with `texts.failed`.
std::string replyToModelWork(PeerLink& peer, ModelWork const& work, ReplyTexts const& texts);
// As above for the supporter of supporter-publish; without one the work does not run and the reply
// is sl_WrongState "no supporter: supporter-publish first".
std::string replyToSupporterWork(PeerLink& peer, SupporterWork const& work, ReplyTexts const& texts);

} // namespace testpeer
