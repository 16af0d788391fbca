// Figures that /proc gives about another process.
#pragma once

#include <sys/types.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// The number after `key` (such as "VmRSS:") in /proc/<pid>/<file>, in kB; 0 when there is none.
inline long kilobytes(pid_t pid, const char* file, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/" + file);
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return 0;
}

}  // namespace bench
