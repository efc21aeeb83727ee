// The grammar of command lines and include files: tokens, commands, and writing commands back.
#include "command_line/commandLineInterface.h"

#include "ControlFlowComment.h"

#include <cstring>

namespace hx {

namespace {

// Diagnosis: the tokens of the latest pass into rows 768 to 1023 of the trace table.
constexpr size_t cTraceFirstRow = 768;
constexpr size_t cTraceRows = 256;

void appendToLast(std::vector<std::string>& tokens, char const* text, size_t length)
{
    if (tokens.empty())
        tokens.emplace_back();
    tokens.back().append(text, length);
}

// True when the value, written bare, would not read back as itself: it holds a blank or another
// separator, would start an option or a comment, or is empty.
bool needsQuotes(std::string const& value)
{
    if (value.empty() || (value.size() > 1 && value.front() == '-') || isOneOf(value.front(), "+|="))
        return true;
    if (value.find_first_of(" \t\n,;()") != std::string::npos || value.find("/*") != std::string::npos)
        return true;
    for (size_t pos = value.find("//"); pos != std::string::npos; pos = value.find("//", pos + 1))
        if (pos == 0 || (value[pos - 1] != ':' && value[pos - 1] != '/'))
            return true;
    return false;
}

} // namespace

bool isOneOf(char c, char const* set)
{
    if (c == '\0')
        return true;
    return set && std::strchr(set, c) != nullptr;
}

bool isWhiteSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\0';
}

std::string addApostrophes(std::string const& text)
{
    return "\"" + text + "\"";
}

std::string withoutOuterQuotes(std::string text)
{
    if (!text.empty() && text.front() == '"')
        text.erase(0, 1);
    if (!text.empty() && text.back() == '"')
        text.pop_back();
    return text;
}

commandLineInterface::TRANS_MODE commandLineInterface::parseLine(
    std::vector<std::string>& tokens, char* line, TRANS_MODE mode)
{
    size_t const length = std::strlen(line);
    size_t tokenStart = 0;
    // A quoted token opened on this line is appended whole; one carried over from an earlier
    // line grows the last token.
    bool quoteOpenedHere = false;
    auto finishToken = [&](size_t end) {
        tokens.emplace_back(line + tokenStart, end - tokenStart);
        mode = TM_OUTSIDE;
    };

    for (size_t i = 0; i < length; ++i) {
        char& c = line[i];
        char const next = line[i + 1];
        if (mode == TM_IN_COMMENT) {
            if (c == '*' && next == '/') {
                mode = TM_OUTSIDE;
                ++i;
            }
            continue;
        }
        if (mode == TM_IN_QUOTES) {
            if (c == '\\' && next == '"') {
                ++i;
            } else if (c == '"') {
                if (quoteOpenedHere)
                    tokens.emplace_back(line + tokenStart, i + 1 - tokenStart);
                else
                    appendToLast(tokens, line, i + 1);
                mode = TM_OUTSIDE;
            }
            continue;
        }

        // Outside a token or inside an unquoted one.
        bool const afterBlank = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
        if (c == ',' || c == ';' || c == '(' || c == ')' || c == '\t')
            c = ' ';
        if ((c == '+' || c == '|' || c == '=') && afterBlank)
            c = ' ';
        if (c == '/' && next == '/' && (i == 0 || (line[i - 1] != ':' && line[i - 1] != '/'))) {
            if (mode == TM_IN_TOKEN)
                finishToken(i);
            return TM_OUTSIDE;
        }
        // A quote or comment inside an unquoted token ends that token first, so nothing is lost.
        if (c == '/' && next == '*') {
            if (mode == TM_IN_TOKEN)
                finishToken(i);
            mode = TM_IN_COMMENT;
            ++i;
            continue;
        }
        if (c == '"') {
            if (mode == TM_IN_TOKEN)
                finishToken(i);
            mode = TM_IN_QUOTES;
            tokenStart = i;
            quoteOpenedHere = true;
            continue;
        }
        if (c == ' ' || c == '\n') {
            if (mode == TM_IN_TOKEN)
                finishToken(i);
        } else if (mode == TM_OUTSIDE) {
            mode = TM_IN_TOKEN;
            tokenStart = i;
        }
        if (i + 1 == length && mode == TM_IN_TOKEN)
            finishToken(length);
    }

    if (mode == TM_IN_QUOTES) {
        if (quoteOpenedHere)
            tokens.emplace_back(line + tokenStart, length - tokenStart);
        else
            appendToLast(tokens, line, length);
        tokens.back() += '\n';
    } else if (mode == TM_IN_TOKEN) {
        // Only an empty line can get here in this mode: a caller started it inside a token.
        mode = TM_OUTSIDE;
    }
    return mode;
}

void commandLineInterface::ExtractToCommands(
    CommandList& commands, std::vector<std::string> const& tokens, ValueNeed const& lacksValue)
{
    commands.clear();
    for (size_t i = 0; i < tokens.size() && i < cTraceRows; ++i)
        debug::setControlFlowComment(cTraceFirstRow + i, tokens[i]);

    for (auto const& token : tokens) {
        bool const doubleDash = token.size() >= 2 && token.compare(0, 2, "--") == 0;
        if (doubleDash && lacksValue && !commands.empty() && lacksValue(commands.back())) {
            commands.back().second.push_back(token);
        } else if (doubleDash) {
            commands.emplace_back(token.substr(2), std::vector<std::string>());
        } else if (token.size() >= 2 && token[0] == '-') {
            for (size_t k = 1; k < token.size(); ++k)
                commands.emplace_back(std::string(1, token[k]), std::vector<std::string>());
        } else {
            if (commands.empty())
                commands.emplace_back(std::string(), std::vector<std::string>());
            commands.back().second.push_back(withoutOuterQuotes(token));
        }
    }
}

void commandLineInterface::CommandList::init(commandLineInterface& parser)
{
    clear();
    parser.ExtractToCommands(*this);
}

bool commandLineInterface::CommandList::has(std::string const& name) const
{
    for (auto const& command : *this)
        if (command.first == name)
            return true;
    return false;
}

void commandLineInterface::CommandList::erase(std::string const& name)
{
    remove_if([&name](Command const& command) { return command.first == name; });
}

void commandLineInterface::CommandList::add(std::string const& name, std::vector<std::string> const& values)
{
    emplace_back(name, values);
}

std::string commandLineInterface::CommandList::getAsCmdLine() const
{
    std::string line;
    for (auto const& [name, values] : *this) {
        line += name.size() == 1 ? " -" : " --";
        line += name;
        for (auto const& value : values) {
            line += ' ';
            line += needsQuotes(value) ? addApostrophes(value) : value;
        }
    }
    return line;
}

} // namespace hx
