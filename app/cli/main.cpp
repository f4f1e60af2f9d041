// quorvel-cli: the batch worksheet (filled in with the line evaluation).
#include <cstdio>

int main() {
  std::fputs("quorvel-cli: not built yet\n", stderr);
  return 2;
}
