#pragma once

#include <cstdlib>
#include <fstream>
#include <string>

/** The most resident memory this process has held so far, in KiB (VmHWM). */
inline long PeakKiB()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}
