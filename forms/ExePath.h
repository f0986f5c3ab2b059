#pragma once

#include <string>

// The full path of the running executable, UTF-8.
std::string ExePath();
