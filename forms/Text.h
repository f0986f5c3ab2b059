#pragma once
// Texts are UTF-8 inside the program and UTF-16 only where they meet the wide-character calls.

#include <string>
#include <string_view>

std::wstring Widen(std::string_view utf8);
std::string Narrow(std::wstring_view wide);
