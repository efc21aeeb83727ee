/*
 * Turns work on the model's thread into one reply. Both functions post the work through
 * PeerModel::run and wait for its outcome after run has returned, which leaves the model's thread
 * free for the callbacks that may bring it.
 */
#include "ModelWork.h"

#include "domainmodel/user/Supporter.h"

#include <optional>

namespace testpeer {

namespace {

std::string replyToOutcome(std::optional<Outcome> const& outcome, ReplyTexts const& texts)
{
    if (!outcome)
        return errorReply(hx::sl_TimeOut, texts.noAnswer);
    if (outcome->first != hx::NoError)
        return errorReply(outcome->first, texts.failed);
    return okReply(outcome->second);
}

} // namespace

std::string replyToModelWork(PeerLink& peer, ModelWork const& work, ReplyTexts const& texts)
{
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    // Shared with the work's callbacks: one that comes after the wait has timed out still finds
    // the object alive.
    Answer const answer = std::make_shared<Awaited<Outcome>>();
    peer.model().run([&] { work(&peer.model(), answer); });
    return replyToOutcome(answer->wait(), texts);
}

std::string replyToSupporterWork(PeerLink& peer, SupporterWork const& work, ReplyTexts const& texts)
{
    if (std::string const refused = refusedWithoutModel(peer); !refused.empty())
        return refused;
    Answer const answer = std::make_shared<Awaited<Outcome>>();
    bool withSupporter = false;
    peer.model().run([&] {
        SmartPtr<application::dm::Supporter> const supporter = publishedSupporter(peer.model());
        withSupporter = bool(supporter);
        if (supporter)
            work(&peer.model(), supporter, answer);
    });
    // Checked before the wait, since work that did not run gives no outcome and the wait would
    // last its full bound.
    if (!withSupporter)
        return errorReply(hx::sl_WrongState, "no supporter: supporter-publish first");
    return replyToOutcome(answer->wait(), texts);
}

} // namespace testpeer
