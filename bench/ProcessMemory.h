#pragma once

#include <fstream>
#include <string>

/** This process's resident memory from /proc/self/status, in MB: now (VmRSS) and at its peak so far
    (VmHWM). */
struct ProcessMemory
{
    double residentMB = 0.0, peakMB = 0.0;

    static ProcessMemory now()
    {
        ProcessMemory memory;
        std::ifstream status ("/proc/self/status");

        for (std::string line; std::getline (status, line);)
        {
            if (line.rfind ("VmRSS:", 0) == 0)
                memory.residentMB = std::stod (line.substr (6)) / 1024.0;
            else if (line.rfind ("VmHWM:", 0) == 0)
                memory.peakMB = std::stod (line.substr (6)) / 1024.0;
        }

        return memory;
    }
};
