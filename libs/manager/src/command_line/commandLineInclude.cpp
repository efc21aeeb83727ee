// Include files, the built-in commands and the help of the command-line parser.
#include "command_line/commandLineInterface.h"

#include "FullLog.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <set>

namespace hx {

namespace {

// Include files are read in pieces of at most this many bytes; a longer line is several lines.
constexpr size_t cMaxLineLength = 1023;

// Runs a file's text through the tokenizer line by line; returns the mode after the last line.
// A line ends at a line feed, a carriage return or a carriage return and line feed; the piece
// read at the end of the file (possibly empty) counts as a last line.
commandLineInterface::TRANS_MODE tokenizeFile(std::string const& content, std::vector<std::string>& tokens)
{
    auto mode = commandLineInterface::TM_OUTSIDE;
    size_t pos = 0;
    for (;;) {
        size_t const available = std::min(cMaxLineLength, content.size() - pos);
        size_t const lineBreak = content.substr(pos, available).find_first_of("\r\n");
        std::string line;
        bool atEnd = false;
        if (lineBreak != std::string::npos) {
            line = content.substr(pos, lineBreak);
            pos += lineBreak + 1;
            if (content[pos - 1] == '\r' && pos < content.size() && content[pos] == '\n')
                ++pos;
        } else {
            line = content.substr(pos, available);
            pos += available;
            atEnd = available < cMaxLineLength;
        }
        // The line is a zero-terminated text: a zero byte ends it.
        line.resize(std::char_traits<char>::length(line.c_str()));
        mode = commandLineInterface::parseLine(tokens, line.data(), mode);
        if (atEnd)
            return mode;
    }
}

} // namespace

void commandLineInterface::expandIncludes(std::deque<CommandList>& levels, bool readIncludes)
{
    if (readIncludes)
        mIncludedFiles.clear();
    if (!mIncludeFiles)
        return;
    std::set<std::string> included;
    // Levels appended during the walk are visited in their turn (breadth first).
    for (size_t level = 0; level < levels.size(); ++level) {
        for (auto const& [name, values] : levels[level]) {
            if ((name != "I" && !name.empty()) || values.empty())
                continue;
            std::string const fileName = withoutOuterQuotes(values.front());
            if (fileName.empty() || included.count(fileName))
                continue;
            auto known = mIncludedFiles.find(fileName);
            if (known == mIncludedFiles.end()) {
                if (!mIncludeFiles->isPlainFile(fileName))
                    continue;
                IncludedFile file;
                std::string content;
                file.readable = mIncludeFiles->read(fileName, content);
                file.closed = file.readable && tokenizeFile(content, file.tokens) == TM_OUTSIDE;
                known = mIncludedFiles.emplace(fileName, std::move(file)).first;
            }
            if (!known->second.readable)
                break;
            included.insert(fileName);
            if (!known->second.closed)
                continue; // an unclosed quote or comment: the file contributes nothing
            // The file's commands belong to a parser one level deeper than this one.
            checkIncludeDepth(mIncludeDepth + 1);
            CommandList commands;
            ExtractToCommands(
                commands, known->second.tokens, [this](Command const& command) { return lacksValue(command); });
            levels.push_back(std::move(commands));
        }
    }
}

bool commandLineInterface::executeInclude(std::string const& fileName, bool strict)
{
    threading::ScopedLock guard(this);
    std::string content;
    if (!mIncludeFiles || !mIncludeFiles->read(fileName, content))
        return !strict;
    std::vector<std::string> tokens;
    if (tokenizeFile(content, tokens) != TM_OUTSIDE) {
        if (!strict)
            return true;
        HX_LOG(LogError) << "cmd parser error: unexpected end of file in while including \"" << fileName << "\"!"
                         << std::endl;
        return false;
    }
    tokens.insert(tokens.begin(), std::string()); // stands for the program name
    commandLineInterface sub(tokens, this, true);
    bool const result = sub.parseArguments(strict);
    if (result || !strict)
        mParsedOptions.insert(mParsedOptions.end(), sub.mParsedOptions.begin(), sub.mParsedOptions.end());
    return result;
}

bool commandLineInterface::executeBuiltInArguments(CL_CLUSTER const& occurrence, bool execute)
{
    std::string const& name = occurrence.mName;
    if (name == "H") {
        if (!execute)
            return false;
        // The help goes to a log that discards it, then the process ends.
        std::ostream discard(nullptr);
        executeHelp(discard);
        std::exit(0);
    }
    if (name == "I")
        return !occurrence.mArgs.empty();
    if (name == "echo") {
        if (execute) {
            std::ostream discard(nullptr);
            for (auto& option : mParsedOptions)
                for (auto& slot : option.mArgs)
                    discard << slot->getHelpText() << slot->toStr();
        }
        return true;
    }
    if (name == "V")
        return true;
    if (execute)
        HX_LOG(LogError) << "cmd parser error: a built-in command named \"" << name << "\" is unknown!" << std::endl;
    return false;
}

std::ostream& commandLineInterface::printHelp(std::ostream& out, std::string const& name)
{
    out << '\n';
    CL_CLUSTER const* declaration = findDeclaration(name);
    if (!declaration)
        return out;
    out << (name.size() == 1 ? "-" : "--") << name << ' ';
    for (auto const& slot : declaration->mDeclaredArgs) {
        if (slot->hasDefault())
            out << '[';
        out << '<' << slot->getHelpText() << '>';
        if (slot->hasDefault())
            out << " = \"" << slot->toStr() << "\"]";
    }
    out << '\n';
    if (declaration->mOptions & CL_REMOTE_EXECUTABLE)
        out << "    Note: This command is remote executable.\n";
    out << declaration->mHelp << '\n';
    return out;
}

std::ostream& commandLineInterface::executeHelp(std::ostream& out)
{
    auto group = [&](auto belongs) {
        for (auto it = mDeclarations.rbegin(); it != mDeclarations.rend(); ++it)
            if (belongs(it->mOptions))
                printHelp(out, it->mName);
    };
    group([](int32_t options) { return (options & CL_BUILT_IN) != 0; });
    group([](int32_t options) { return (options & (CL_BUILT_IN | CL_HELP_LAST)) == 0; });
    group([](int32_t options) { return (options & CL_HELP_LAST) != 0; });
    return out;
}

} // namespace hx
