#pragma once
// Upper-casing of code page 932 (Shift-JIS) text with the results of Windows' CharUpperBuffA on a
// Japanese system, for builds that have no Windows to ask.

#include <string>

// Upper-cases the text in place; its length never changes.
void UpperCaseCp932(std::string& text);
