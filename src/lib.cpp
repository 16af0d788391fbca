#include "lib.h"

#include <cstdlib>

namespace quab {

void run() { run_app(); }

void run_app() { std::exit(0); }

}  // namespace quab
