// The floor of a program's start: a C++ hello-world built the same way as ours.
#include <cstdio>

int main() {
    std::printf("hello\n");
    return 0;
}
