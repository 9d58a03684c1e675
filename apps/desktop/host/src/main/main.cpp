#include <cstdio>

// Placeholder entry until the window frame lands.
int main() {
  std::fputs("Velandro could not start: the window frame is not built yet\n", stderr);
  return 1;
}
