// Program entry: everything happens in run().
#include "src/lib.h"

int main(int, char**) { quab::run(); }
