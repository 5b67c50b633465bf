#include "locks.h"

// Never destroyed: workers that still run when the process ends may still take them.

std::recursive_mutex& yamlMutex()
{
    static std::recursive_mutex* const mutex = new std::recursive_mutex;
    return *mutex;
}

std::recursive_mutex& userStateMutex()
{
    static std::recursive_mutex* const mutex = new std::recursive_mutex;
    return *mutex;
}
