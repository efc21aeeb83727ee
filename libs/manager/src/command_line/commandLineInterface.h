// hx::commandLineInterface: the parser of every process's start options. Parts of the program
// declare the options they understand (a name, a help text, flags, up to sixteen typed value slots)
// and ask for them by name. The input (an argument vector, a vector of texts or one text) becomes
// tokens, the tokens become commands (a name with the values that follow it), include files add
// further commands, and each command is checked against the declarations. An argument that starts
// with "--" is the value of the option before it while that option still lacks a value that has no
// default, as a password or a path may start so; anywhere else it names an option.
//
// Parsing is lazy: new input or a new declaration only marks the parser; the next query parses
// everything again (include files are read again for new input only). An option nobody has
// declared yet is passed over until somebody does.
//
// Threads: every operation takes the parser's recursive lock, so a parse set off by a query never
// overlaps another operation on the same parser. An occurrence returned by getArgumentList lives
// until the next parse: read it at once. The process-wide instance is globalInstance().
#pragma once

#include "command_line/IncludeFiles.h"
#include "command_line/commandLineArgument.h"
#include "threading/Lockable.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <iosfwd>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hx {

enum CL_OPTIONS : int32_t {
    CL_MULTIPLE = 1, // meant to be given several times; parsed like 0
    CL_UNIQUE = 2, // a later occurrence replaces the earlier one
    CL_REMOTE_EXECUTABLE = 4, // the help carries a note line
    CL_HELP_LAST = 8, // listed last in the full help
    CL_BUILT_IN = 16, // a built-in command, executed when accepted
    CL_AFTER_PARSING = 32, // with 16: executed once after parsing, for the last occurrence
};

// One declared option, or one accepted occurrence of it (whose value slots hold its values).
struct CL_CLUSTER {
    int32_t mDepth = 0; // include depth of the accepting parser; 0 in a declaration
    std::string mName; // compared exactly
    std::string mHelp; // stored indented by four blanks per line
    int32_t mOptions = 0;
    std::vector<clPtr> mDeclaredArgs;
    std::vector<clPtr> mArgs;
};

class commandLineInterface : public threading::Lockable {
public:
    enum PARSER_STATE : int32_t {
        PS_NEW_INPUT = 1,
        PS_NEW_DECLARATIONS = 2,
        PS_PARSED = 4,
    };
    enum TRANS_MODE : int32_t {
        TM_OUTSIDE = 0,
        TM_IN_TOKEN = 1,
        TM_IN_COMMENT = 2,
        TM_IN_QUOTES = 3,
    };

    using Command = std::pair<std::string, std::vector<std::string>>;

    class CommandList : public std::list<Command> {
    public:
        // Empties the list and fills it with the parser's commands.
        void init(commandLineInterface& parser);
        bool has(std::string const& name) const;
        void erase(std::string const& name);
        void add(std::string const& name, std::vector<std::string> const& values);
        // " -x" for one-letter names, " --name" otherwise, each value after a blank; a value that
        // would not read back as itself when written bare is enclosed in double quotes.
        std::string getAsCmdLine() const;
    };

    // The arguments from the second on are the tokens.
    commandLineInterface(int argc, char const* const* argv, commandLineInterface* parent = nullptr, bool flag = false);
    // The elements from the second on are the tokens.
    commandLineInterface(
        std::vector<std::string> const& args, commandLineInterface* parent = nullptr, bool flag = false);
    // The tokens of the text, the first one included.
    explicit commandLineInterface(char const* text, commandLineInterface* parent = nullptr, bool flag = false);
    explicit commandLineInterface(std::string const& text, commandLineInterface* parent = nullptr, bool flag = false);
    commandLineInterface(commandLineInterface const& other);
    commandLineInterface& operator=(commandLineInterface const& other);
    ~commandLineInterface() override;

    // A value holding PS_PARSED replaces the state; any other is added, with PS_PARSED cleared.
    void SetState(int32_t state);

    // Declares an option with up to sixteen value slots (copied); gDefaultArg stands for no slot.
    // False when the name is declared already (the first declaration stays).
    template <class... Slots>
    bool addArgument(std::string const& name, char const* help, int32_t options, Slots const&... slots)
    {
        static_assert(sizeof...(Slots) <= 16, "an option has at most sixteen value slots");
        return addArgumentList(name, help, options, { static_cast<commandLineArgument const*>(&slots)... });
    }
    bool addArgumentList(std::string const& name, char const* help, int32_t options,
        std::vector<commandLineArgument const*> const& slots);

    // Replace the tokens and mark the input as changed.
    void init(char const* text);
    void init(std::string const& text);
    // The first element stands for the program name; an empty vector keeps the tokens.
    void init(std::vector<std::string> const& args);
    void init(int argc, char const* const* argv);
    void push_back(std::string const& token);
    void clear();

    // The tokenizer: appends the tokens of one writable, zero-terminated line (changed in place)
    // and returns the mode at its end. A quoted value may span lines (modes carry over).
    static TRANS_MODE parseLine(std::vector<std::string>& tokens, char* line, TRANS_MODE mode);
    // Tells whether a command still lacks a value for a slot without a default.
    using ValueNeed = std::function<bool(Command const&)>;
    // Groups tokens into commands: "--name", "-abc" (three one-letter names), values. A token that
    // starts with "--" is a value of the last command while `lacksValue` says it needs one.
    static void ExtractToCommands(
        CommandList& commands, std::vector<std::string> const& tokens, ValueNeed const& lacksValue = {});

    // Parses now; true when every command was accepted (strict stops at the first refusal).
    bool parseArguments(bool strict);
    // The n-th (from 0) accepted occurrence of the name, or null; valid until the next parse.
    CL_CLUSTER* getArgumentList(std::string const& name, size_t index, size_t* position = nullptr);
    bool hasArgument(std::string const& name);
    // Appends an occurrence holding the declared defaults; null for an undeclared name.
    CL_CLUSTER* pushBackDefaultArgumentList(std::string const& name);
    // A copy of the command list (built first when the input changed).
    void ExtractToCommands(CommandList& commands);

    // Reads one include file into the parsed options (dropped by the next parse).
    bool executeInclude(std::string const& fileName, bool strict);
    // Runs an accepted built-in ("I", "H", "V", "echo").
    bool executeBuiltInArguments(CL_CLUSTER const& occurrence, bool execute);
    // The help of one declared option, or of all of them.
    std::ostream& printHelp(std::ostream& out, std::string const& name);
    std::ostream& executeHelp(std::ostream& out);

    // Where include files are read from; handed on to parsers made with this one as parent.
    void setIncludeFiles(std::shared_ptr<IncludeFiles const> files);

    int32_t getIncludeDepth() const { return mIncludeDepth; }
    int32_t getState() const { return mState; }
    bool getFlag() const { return mFlag; }
    std::vector<std::string> const& getTokens() const { return mTokens; }

    // The process-wide parser: made on first use, null until set by a parser, a text or an
    // argument vector.
    static commandLineInterface* globalInstancePtr(
        commandLineInterface const* parser, char const* text, int argc, char const* const* argv);
    static commandLineInterface* globalInstance(
        char const* text = nullptr, int argc = 0, char const* const* argv = nullptr);
    static commandLineInterface* globalInstance(commandLineInterface const& parser);

    // Stands for an absent slot in addArgument; recognised by identity.
    static cLArgInteger const gDefaultArg;

private:
    void Init(commandLineInterface* parent, bool flag);
    void copyFrom(commandLineInterface const& other);
    // Reads the include files again only with `readIncludes`; otherwise the tokens they gave last.
    void BuildCommands(bool readIncludes);
    // Include expansion: appends the commands of the include files named in `levels`.
    void expandIncludes(std::deque<CommandList>& levels, bool readIncludes);
    bool lacksValue(Command const& command) const;
    bool parseArg(std::string const& name, std::vector<std::string> const& values, bool strict);
    CL_CLUSTER const* findDeclaration(std::string const& name) const;
    void logHelp(std::string const& name);
    void checkIncludeDepth(int32_t depth) const;

    std::vector<CL_CLUSTER> mDeclarations;
    std::vector<CL_CLUSTER> mParsedOptions;
    int32_t mIncludeDepth = 0;
    bool mFlag = false;
    std::vector<std::string> mTokens;
    CommandList mCommands;
    int32_t mState = PS_NEW_INPUT;
    std::shared_ptr<IncludeFiles const> mIncludeFiles;
    // What each include file gave when the input was last built: a new declaration can change
    // which tokens are values, so the commands are built again, but from the same files.
    struct IncludedFile {
        bool readable = false;
        bool closed = false; // no quote or comment left open: the file contributes its tokens
        std::vector<std::string> tokens;
    };
    std::map<std::string, IncludedFile> mIncludedFiles;
};

// Whether `c` occurs in the zero-terminated `set`; the terminating zero counts as a member.
bool isOneOf(char c, char const* set);
// A blank, a tab or zero.
bool isWhiteSpace(char c);
// The text enclosed in double quotes.
std::string addApostrophes(std::string const& text);
// The text without one leading and one trailing double quote, where present.
std::string withoutOuterQuotes(std::string text);

} // namespace hx
