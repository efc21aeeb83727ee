// The HTML page beside a recording movie: it checks in the browser that the player is at least of
// major version 10 and then embeds the movie, or writes a text with download links instead. The
// recorder writes it once per recording, when the recording is prepared; the page names the movie
// by file name only, so page and movie stay in one folder.
//
// The movie's name comes from whoever starts the recording, so it is escaped for each place it
// stands in: HTML text, attribute values, and JavaScript strings inside a script element; the
// movie reference is a percent-encoded relative URL as well. Any name yields a page that parses as
// written and links to its own movie.
//
// Plain functions without state, callable on any thread; createHtmlWrapper touches only the page.
#pragma once

#include "ErrorID.h"

#include <string>
#include <string_view>

namespace service::recording {

// The movie path (without extension) with ".swf", respectively ".html", appended.
std::string asSwfPath(std::string const& moviePath);
std::string asHtmlWrapperPath(std::string const& moviePath);

// Writes the page for the movie path beside the movie, truncating an existing page; a link in
// the page's place is not followed. hx_CouldNotOpenFile or hx_CouldNotWriteFile (both logged)
// when the page cannot be written; the recording goes on without it.
hx::ErrorID createHtmlWrapper(std::string const& moviePath);

// The page's text: `title` is the page title and the embed's name, `movieFile` the movie's file
// name, both as they are on disk.
std::string htmlWrapperPage(std::string const& title, std::string const& movieFile);

// The text as HTML character data or a double- or single-quoted attribute value: & < > " '
// become references.
std::string escapeHtml(std::string_view text);
// The text as the body of a quoted JavaScript string literal inside a script element: quotes,
// backslash, controls and < > (so no "</script" or "<!--" ends the element) become \xHH escapes,
// the line separators U+2028 and U+2029 \u escapes. Other UTF-8 stays as it is.
std::string escapeScriptString(std::string_view text);

} // namespace service::recording
