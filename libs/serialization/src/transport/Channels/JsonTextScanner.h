// sl::JsonTextScanner: finds where each JSON text (an object or an array) ends in a byte stream
// of back-to-back texts, by following brackets, braces, strings and escapes. It does not validate
// or parse: the receiver does. Every byte is examined once; a partial text is resumed where the
// last call stopped. Bytes outside any object or array (white space, line feeds, top-level
// strings, numbers, literals, stray closing brackets) are passed over and dropped with the next
// cut. Brackets of the wrong kind do not stop a text: the count of open ones decides, so the
// scanner keeps that count, not a stack of kinds. A text nested deeper than the JSON reader takes
// (cMaxJsonDepth) can never be read: the scanner stops at it and says so (tooDeep) until reset.
//
// One owner; no thread rule of its own (the JSON adapter uses it on its owner thread).
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

namespace sl {

class JsonTextScanner {
public:
    // The next complete text cut from the front of the buffer, or empty when none is complete.
    std::shared_ptr<std::string> tryFindMsg(std::string* buffer);
    // Every complete text of the buffer, appended to `texts` in order, cut from the front of the
    // buffer in one go (tryFindMsg in a loop moves the rest of the buffer once per text).
    void cutAll(std::string* buffer, std::deque<std::shared_ptr<std::string>>* texts);
    // The bytes [start, end) of the buffer; the buffer keeps only its bytes from end on.
    static std::shared_ptr<std::string> popMsg(std::string* buffer, uint32_t start, uint32_t end);
    void reset();

    uint64_t scanPosition() const { return mPosition; }
    // The text being scanned opened more objects and arrays than any reader takes.
    bool tooDeep() const { return mTooDeep; }
    // Inside an object or array that has not closed yet.
    bool inText() const { return mDepth > 0; }

private:
    // Scans on from where the last scan stopped; true with the bounds of a text that closed, the
    // scan then standing right after it.
    bool scanToClose(std::string const& buffer, uint64_t* start, uint64_t* end);

    uint64_t mPosition = 0;
    uint64_t mTextStart = 0;
    uint32_t mDepth = 0; // objects and arrays open
    bool mInString = false;
    bool mTooDeep = false;
    char mPrevious = 0;
};

} // namespace sl
