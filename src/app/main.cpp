// Korvel's entry point. (The terminal window is wired in by the program's commands.)
#include <cstdio>

int main() {
  std::puts("Korvel: the window is not built yet.");
  return 0;
}
