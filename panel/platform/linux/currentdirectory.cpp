/*
 * Reads the working directory with getcwd into a PATH_MAX buffer; any failure gives no value.
 */
#include "currentdirectory.h"

#include <climits>
#include <unistd.h>

namespace platform {

std::optional<std::string> currentDirectory()
{
    char folder[PATH_MAX] = {};
    if (!getcwd(folder, sizeof folder))
        return std::nullopt;
    return std::string(folder);
}

} // namespace platform
