#pragma once
// Texts are UTF-8 inside the program and UTF-16 only where they meet the wide-character calls.
// Input that is not valid in its encoding converts to the empty text, never to a guess.

#include <string>
#include <string_view>

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
