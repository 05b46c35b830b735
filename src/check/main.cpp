// korvel-check: reads a time file as Korvel does and tells what Korvel will do with it.
#include <cstdio>

int main() {
  std::puts("korvel-check: not built yet");
  return 2;
}
