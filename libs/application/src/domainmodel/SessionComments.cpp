#include "domainmodel/SessionComments.h"

#include "command_line/commandLineInterface.h"

#include <QCoreApplication>

namespace application::dm {

namespace {

constexpr char const* cCustomSessionCommentOption = "CustomSessionComment";

Comment defaultSessionComment(int32_t id, SessionCommentTiming timing, char const* text)
{
    // A loaded translation may replace the German text.
    Comment comment(id, QCoreApplication::translate("QObject", text).toUtf8().toStdString());
    comment.timing = timing;
    return comment;
}

} // namespace

Comment::Comment(int32_t id, std::string const& text)
    : id(id)
    , key("standard" + std::to_string(id))
    , text(text)
{
}

Comment Comment::createDefaultSessionStartComment()
{
    return defaultSessionComment(0, SessionStartComment, "Startkommentar");
}

Comment Comment::createDefaultFirstGuestComment()
{
    return defaultSessionComment(1, FirstGuestComment, "Ein weiterer Teilnehmer ist beigetreten");
}

Comment Comment::createDefaultSessionEndComment()
{
    return defaultSessionComment(2, SessionEndComment, "Endekommentar");
}

void declareCustomSessionComments(hx::commandLineInterface& parser)
{
    for (int digit = 0; digit <= 9; ++digit)
        parser.addArgument(cCustomSessionCommentOption + std::to_string(digit), "", hx::CL_UNIQUE, hx::cLArgInteger(),
            hx::cLArgString(), hx::cLArgString(), hx::cLArgString(), hx::cLArgInteger(), hx::cLArgInteger(0));
}

SessionComments sessionCommentsFrom(hx::commandLineInterface* parser)
{
    SessionComments comments;
    for (Comment const& comment : { Comment::createDefaultSessionStartComment(),
             Comment::createDefaultFirstGuestComment(), Comment::createDefaultSessionEndComment() })
        comments.insert_or_assign(comment.id, comment);
    if (!parser)
        return comments;
    hx::threading::ScopedLock guard(*parser);
    for (int32_t digit = 0; digit <= 9; ++digit) {
        hx::CL_CLUSTER const* given = parser->getArgumentList(cCustomSessionCommentOption + std::to_string(digit), 0);
        if (!given || given->mArgs.size() < 6)
            continue;
        Comment comment(digit, given->mArgs[2]->strValue());
        comment.key = given->mArgs[1]->strValue();
        comment.timing = int32_t(given->mArgs[0]->intValue());
        comment.presetValue = given->mArgs[3]->strValue();
        comment.displayMode = int32_t(given->mArgs[4]->intValue());
        comment.auxValue = int32_t(given->mArgs[5]->intValue());
        comments.insert_or_assign(digit, comment);
    }
    return comments;
}

SessionComments commentsByTiming(SessionComments const& comments, int32_t timing)
{
    SessionComments found;
    for (auto const& [id, comment] : comments)
        if (comment.timing == timing)
            found.emplace(id, comment);
    return found;
}

void removeCommentsOfTiming(SessionComments& comments, int32_t timing)
{
    std::erase_if(comments, [timing](auto const& entry) { return entry.second.timing == timing; });
}

bool popInvisibleByTiming(SessionComments& comments, int32_t timing, Comment& out)
{
    for (auto it = comments.begin(); it != comments.end(); ++it) {
        if (it->second.timing == timing && it->second.isAutomatic()) {
            out = it->second;
            comments.erase(it);
            return true;
        }
    }
    return false;
}

} // namespace application::dm
