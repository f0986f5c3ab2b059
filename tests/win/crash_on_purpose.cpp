// Crashes on purpose, with no handler of its own: shows what the Wine set-up does with a program
// that crashes.
#include <cstdio>

int main() {
  std::puts("crashing on purpose");
  std::fflush(stdout);
  int* volatile nowhere = nullptr;
  return *nowhere;
}
