// Program entry: everything happens in run().
#include "lib.h"

int main(int, char**) { quab::run(); }
