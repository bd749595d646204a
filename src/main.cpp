// Tessaly: the program's entry point until the application shell takes over start-up.
#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) {
      std::puts("Tessaly 4.5");
      return 0;
    }
  }
  return 0;
}
