#pragma once

#include <string>
#include <string_view>

namespace vantor::urladdress {

// Escapes what cannot stand in an address: controls, blanks, non-ASCII bytes and the excluded
// characters " < > % { } | \ ^ `. Reserved characters (/ ? : @ & = + $ , ;), '#' and the
// brackets of IPv6 hosts stay as they are.
std::string escapeUrl(std::string_view text);

// Escapes a parameter's name or value for the query: besides what escapeUrl escapes, every
// character that would change what the address means there (# & = + ? [ ]), so a value is
// never cut off or split and reaches the server as it was written.
std::string escapeQueryPart(std::string_view text);

// The url followed by the path. A url ending in "/" and a path starting with "/" keep one of
// the two slashes; everything else is joined as it stands.
std::string joinPath(std::string_view url, std::string_view path);

// What goes between an address and its first query pair: "?" when the address has no query
// yet, "&" when it carries one that does not already end in "?" or "&", nothing otherwise.
std::string_view querySeparator(std::string_view address);

}  // namespace vantor::urladdress
