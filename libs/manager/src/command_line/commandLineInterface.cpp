#include "command_line/commandLineInterface.h"

#include "FullLog.h"

#include <atomic>
#include <cstdlib>
#include <sstream>

namespace hx {

using threading::ScopedLock;

cLArgInteger const commandLineInterface::gDefaultArg;

namespace {

constexpr int32_t cMaxIncludeDepth = 32;

// Every value handed to a slot gets the next count as its position; never reset.
std::atomic<int64_t> positionOfArgs { 0 };

std::string indentHelp(char const* help)
{
    std::string indented = "    ";
    for (char const* p = help ? help : ""; *p; ++p) {
        indented += *p;
        if (*p == '\n')
            indented += "    ";
    }
    return indented;
}

} // namespace

// ---- construction ----

commandLineInterface::commandLineInterface(int argc, char const* const* argv, commandLineInterface* parent, bool flag)
{
    Init(parent, flag);
    init(argc, argv);
}

commandLineInterface::commandLineInterface(
    std::vector<std::string> const& args, commandLineInterface* parent, bool flag)
{
    Init(parent, flag);
    init(args);
}

commandLineInterface::commandLineInterface(char const* text, commandLineInterface* parent, bool flag)
{
    Init(parent, flag);
    init(text);
}

commandLineInterface::commandLineInterface(std::string const& text, commandLineInterface* parent, bool flag)
    : commandLineInterface(text.c_str(), parent, flag)
{
}

commandLineInterface::commandLineInterface(commandLineInterface const& other)
    : threading::Lockable()
{
    copyFrom(other);
}

commandLineInterface& commandLineInterface::operator=(commandLineInterface const& other)
{
    if (this != &other) {
        // Copy first, then take our own lock: never both locks at once.
        commandLineInterface const copy(other);
        ScopedLock guard(this);
        copyFrom(copy);
    }
    return *this;
}

commandLineInterface::~commandLineInterface() = default;

void commandLineInterface::copyFrom(commandLineInterface const& other)
{
    ScopedLock guard(other);
    mDeclarations = other.mDeclarations;
    mParsedOptions = other.mParsedOptions;
    mIncludeDepth = other.mIncludeDepth;
    mFlag = other.mFlag;
    mTokens = other.mTokens;
    // The command list travels too: a copy whose state says "parsed" would otherwise re-check an
    // empty list at the next declaration and lose every option.
    mCommands = other.mCommands;
    mState = other.mState;
    mIncludeFiles = other.mIncludeFiles;
    mIncludedFiles = other.mIncludedFiles;
}

void commandLineInterface::checkIncludeDepth(int32_t depth) const
{
    if (depth > cMaxIncludeDepth) {
        HX_LOG(LogError) << "cmd parser error: there is a nested include structure, higher than 32, exit" << std::endl;
        std::exit(1);
    }
}

void commandLineInterface::Init(commandLineInterface* parent, bool flag)
{
    if (parent) {
        ScopedLock guard(parent);
        mIncludeDepth = parent->mIncludeDepth + 1;
        mDeclarations.insert(mDeclarations.end(), parent->mDeclarations.begin(), parent->mDeclarations.end());
        mFlag = parent->mFlag;
        mIncludeFiles = parent->mIncludeFiles;
        mState = PS_NEW_INPUT;
        checkIncludeDepth(mIncludeDepth);
        return;
    }
    mIncludeDepth = 0;
    mFlag = flag;
    mState = PS_NEW_INPUT;
    mIncludeFiles = fileSystemIncludes();
    addArgument("I",
        "Specify a file containing more options/files.                       \n"
        "In contrast to the standard command line, allows this file also                       \n"
        "comments in a C known manner, additional characters for a better \t\t\t\t\t  \n"
        "reading of the file and again include commands (I), until a \t\t\t\t\t  \n"
        "nested deep of 32.\t\t\t\t\t  \n"
        "Additional allowed characters, without any meaning then better reading are:\t\t\t\t\t  \n"
        " = ; | + , thus, you have various possibilities to describe \t\t\t\t\t  \n"
        "the same command in any input file",
        CL_BUILT_IN, cLArgFile(FA_READ));
    addArgument("H", "display this text then exit.", CL_BUILT_IN);
    addArgument("V", "shows the version of this interface and plumo.", CL_BUILT_IN);
    addArgument("echo",
        "This shows the parsed arguments in the order of their.                     \n"
        "occuration. The content of included files appears indented.",
        CL_BUILT_IN | CL_AFTER_PARSING);
}

void commandLineInterface::SetState(int32_t state)
{
    ScopedLock guard(this);
    if (state & PS_PARSED)
        mState = state;
    else
        mState = (mState | state) & ~PS_PARSED;
}

void commandLineInterface::setIncludeFiles(std::shared_ptr<IncludeFiles const> files)
{
    ScopedLock guard(this);
    mIncludeFiles = std::move(files);
    SetState(PS_NEW_INPUT);
}

// ---- declarations and input ----

bool commandLineInterface::addArgumentList(
    std::string const& name, char const* help, int32_t options, std::vector<commandLineArgument const*> const& slots)
{
    ScopedLock guard(this);
    SetState(PS_NEW_DECLARATIONS);
    if (findDeclaration(name))
        return false;
    CL_CLUSTER cluster;
    cluster.mName = name;
    cluster.mOptions = options;
    cluster.mHelp = indentHelp(help);
    for (commandLineArgument const* slot : slots)
        if (slot && slot != &gDefaultArg)
            cluster.mDeclaredArgs.emplace_back(slot->getCopy());
    mDeclarations.push_back(std::move(cluster));
    return true;
}

CL_CLUSTER const* commandLineInterface::findDeclaration(std::string const& name) const
{
    for (auto it = mDeclarations.rbegin(); it != mDeclarations.rend(); ++it)
        if (it->mName == name)
            return &*it;
    return nullptr;
}

bool commandLineInterface::hasArgument(std::string const& name)
{
    ScopedLock guard(this);
    return findDeclaration(name) != nullptr;
}

void commandLineInterface::init(char const* text)
{
    ScopedLock guard(this);
    mTokens.clear();
    if (text) {
        std::string line = text; // the tokenizer writes into its line
        parseLine(mTokens, line.data(), TM_OUTSIDE);
    }
    SetState(PS_NEW_INPUT);
}

void commandLineInterface::init(std::string const& text)
{
    init(text.c_str());
}

void commandLineInterface::init(std::vector<std::string> const& args)
{
    ScopedLock guard(this);
    if (!args.empty())
        mTokens.assign(args.begin() + 1, args.end());
    SetState(PS_NEW_INPUT);
}

void commandLineInterface::init(int argc, char const* const* argv)
{
    ScopedLock guard(this);
    mTokens.clear();
    for (int i = 1; argv && i < argc; ++i)
        mTokens.emplace_back(argv[i] ? argv[i] : "");
    SetState(PS_NEW_INPUT);
}

void commandLineInterface::push_back(std::string const& token)
{
    ScopedLock guard(this);
    mTokens.push_back(token);
    SetState(PS_NEW_INPUT);
}

void commandLineInterface::clear()
{
    ScopedLock guard(this);
    mTokens.clear();
    SetState(PS_NEW_INPUT);
}

// ---- parsing ----

bool commandLineInterface::lacksValue(Command const& command) const
{
    CL_CLUSTER const* declaration = command.first.empty() ? nullptr : findDeclaration(command.first);
    if (!declaration)
        return false;
    auto const& slots = declaration->mDeclaredArgs;
    for (size_t k = command.second.size(); k < slots.size(); ++k)
        if (!slots[k]->hasDefault())
            return true;
    return false;
}

void commandLineInterface::BuildCommands(bool readIncludes)
{
    std::deque<CommandList> levels(1);
    ExtractToCommands(levels.front(), mTokens, [this](Command const& command) { return lacksValue(command); });
    expandIncludes(levels, readIncludes);
    mCommands.clear();
    for (auto& level : levels)
        mCommands.splice(mCommands.end(), level);
}

bool commandLineInterface::parseArguments(bool strict)
{
    ScopedLock guard(this);
    // Which tokens are values depends on the declarations too.
    if (mState & (PS_NEW_INPUT | PS_NEW_DECLARATIONS))
        BuildCommands((mState & PS_NEW_INPUT) != 0);
    mParsedOptions.clear();
    mState = PS_PARSED;

    bool allAccepted = true;
    for (auto const& [name, values] : mCommands) {
        if (name.empty())
            continue;
        if (!parseArg(name, values, strict)) {
            allAccepted = false;
            if (strict)
                break;
        }
    }
    CL_CLUSTER const* lastAfterParsing = nullptr;
    for (auto const& occurrence : mParsedOptions)
        if ((occurrence.mOptions & (CL_BUILT_IN | CL_AFTER_PARSING)) == (CL_BUILT_IN | CL_AFTER_PARSING))
            lastAfterParsing = &occurrence;
    if (lastAfterParsing) {
        // A copy: the built-in may walk the parsed options.
        CL_CLUSTER const builtIn = *lastAfterParsing;
        bool const executed = executeBuiltInArguments(builtIn, strict);
        // A refused command keeps the result false whatever the built-in says.
        return allAccepted && executed;
    }
    return allAccepted;
}

void commandLineInterface::logHelp(std::string const& name)
{
    HX_LOG(LogError) << "        review the syntax of the command:" << std::endl;
    std::stringstream help;
    printHelp(help, name);
    FullLog(LogError).stream() << help.str();
}

bool commandLineInterface::parseArg(std::string const& name, std::vector<std::string> const& values, bool strict)
{
    CL_CLUSTER const* declaration = findDeclaration(name);
    if (!declaration) {
        if (strict)
            HX_LOG(LogError) << "cmd parser error: a command named \"" << name << "\" is unknown!" << std::endl;
        return !strict;
    }
    CL_CLUSTER occurrence = *declaration;
    occurrence.mArgs = declaration->mDeclaredArgs;

    if (values.size() > occurrence.mArgs.size()) {
        if (strict) {
            FullLog log(LogError);
            log.stream() << LogPrefix { __FILE__ "(" HX_LOG_STR(__LINE__) "): P-T: $" }
                         << "cmd parser error: you overhanded to much parameters into the call to --" << name
                         << "!\n     (";
            for (size_t i = 0; i < values.size(); ++i) {
                if (i > 0)
                    log.stream() << LogPrefix { __FILE__ "(" HX_LOG_STR(__LINE__) "): P-T: $" } << ", ";
                log.stream() << values[i];
            }
            log.stream() << ")" << std::endl;
        }
        return false;
    }
    for (size_t k = values.size(); k < occurrence.mArgs.size(); ++k) {
        if (occurrence.mArgs[k]->hasDefault())
            continue;
        if (strict) {
            HX_LOG(LogError) << "cmd parser error: you overhanded to few parameters for option " << std::endl;
            HX_LOG(LogError) << (name.size() < 2 ? "\"-" : "\"--") << std::endl;
            FullLog(LogError).stream() << name << "\"!" << std::endl;
            logHelp(name);
        }
        return false;
    }
    // Handed over from the last value to the first: the last gets the lowest position.
    for (size_t k = values.size(); k-- > 0;) {
        commandLineArgument& slot = *occurrence.mArgs[k];
        if (!slot.parseArgument(values[k].c_str(), static_cast<int32_t>(positionOfArgs++))) {
            HX_LOG(LogError) << "cmd parser error: in the parameters of \"" << name << "\"!" << std::endl;
            HX_LOG(LogError) << "        " << slot.getErrorText() << std::endl;
            logHelp(name);
            return false;
        }
    }

    if (occurrence.mOptions & CL_UNIQUE) {
        for (auto it = mParsedOptions.begin(); it != mParsedOptions.end(); ++it) {
            if (it->mName == name) {
                mParsedOptions.erase(it);
                break;
            }
        }
    }
    occurrence.mDepth = mIncludeDepth;
    int32_t const kind = occurrence.mOptions & (CL_BUILT_IN | CL_AFTER_PARSING);
    mParsedOptions.push_back(occurrence);
    if (kind == CL_BUILT_IN)
        return executeBuiltInArguments(occurrence, strict);
    return true;
}

// ---- queries ----

CL_CLUSTER* commandLineInterface::getArgumentList(std::string const& name, size_t index, size_t* position)
{
    ScopedLock guard(this);
    if (mState & (PS_NEW_INPUT | PS_NEW_DECLARATIONS))
        parseArguments(false);
    size_t seen = 0;
    for (size_t i = 0; i < mParsedOptions.size(); ++i) {
        if (mParsedOptions[i].mName != name)
            continue;
        if (seen++ == index) {
            if (position)
                *position = i;
            return &mParsedOptions[i];
        }
    }
    return nullptr;
}

CL_CLUSTER* commandLineInterface::pushBackDefaultArgumentList(std::string const& name)
{
    ScopedLock guard(this);
    CL_CLUSTER const* declaration = findDeclaration(name);
    if (!declaration)
        return nullptr;
    CL_CLUSTER occurrence = *declaration;
    occurrence.mArgs = declaration->mDeclaredArgs;
    occurrence.mDepth = 0;
    mParsedOptions.push_back(std::move(occurrence));
    return &mParsedOptions.back();
}

void commandLineInterface::ExtractToCommands(CommandList& commands)
{
    ScopedLock guard(this);
    if (mState & (PS_NEW_INPUT | PS_NEW_DECLARATIONS))
        parseArguments(false);
    commands = mCommands;
}

// ---- the process-wide instance ----

commandLineInterface* commandLineInterface::globalInstancePtr(
    commandLineInterface const* parser, char const* text, int argc, char const* const* argv)
{
    static commandLineInterface globalCommandLine(0, nullptr, nullptr, true);
    static std::atomic<bool> wasInitialized { false };
    if (parser) {
        globalCommandLine = *parser;
        wasInitialized = true;
    }
    if (text) {
        globalCommandLine.init(text);
        wasInitialized = true;
    }
    if (argc != 0 && argv) {
        globalCommandLine.init(argc, argv);
        wasInitialized = true;
        return &globalCommandLine;
    }
    return wasInitialized ? &globalCommandLine : nullptr;
}

commandLineInterface* commandLineInterface::globalInstance(char const* text, int argc, char const* const* argv)
{
    return globalInstancePtr(nullptr, text, argc, argv);
}

commandLineInterface* commandLineInterface::globalInstance(commandLineInterface const& parser)
{
    return globalInstancePtr(&parser, nullptr, 0, nullptr);
}

} // namespace hx
