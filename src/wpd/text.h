// Conversions at the platform boundary: UTF-16 from WPD and COM to the UTF-8 the program
// works in, and back; GUIDs as registry-form text. Failure shows only as an empty result.
#pragma once

#include <string>
#include <string_view>

#include "wpd/platform.h"

namespace wpd {

// UTF-8 of a zero-terminated wide text. Null, empty or unconvertible text gives "".
// Unpaired surrogates become U+FFFD, as the platform converter does without flags.
std::string toUtf8(const WCHAR* text);

// Wide text of UTF-8 bytes. Empty text, or any invalid UTF-8 sequence anywhere in it,
// gives an empty result.
std::wstring toWide(std::string_view text);

// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" with upper-case hex digits, or "" when the
// platform cannot format it.
std::string guidToString(const GUID& guid);

}  // namespace wpd
