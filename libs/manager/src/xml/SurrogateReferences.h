// Numeric character references of UTF-16 surrogates, mended before rapidxml reads them. rapidxml
// writes a reference's number as UTF-8 whatever it is, so "&#xD83D;&#xDE00;" (a pair, as a peer
// that counts in UTF-16 writes an emoji) or a lone "&#xD800;" would give bytes that are no UTF-8.
// The pass rewrites a high and a low one that follow each other as the one reference of their
// character and any other as U+FFFD's, each in the bytes the text had (hex digits padded with
// zeros): the text keeps its length, and what a caller keeps after its end stays where it was.
// It reads the markup as rapidxml does (its names, quoted attribute values, comments, CDATA,
// processing instructions and document types) and rewrites only where rapidxml expands
// references: in text between tags and in attribute values. Stateless; any thread.
#pragma once

namespace xml {

// Rewrites the zero-terminated `text` in place, up to its first zero.
void mendSurrogateReferences(char* text);

} // namespace xml
