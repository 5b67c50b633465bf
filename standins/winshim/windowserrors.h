#pragma once
// The Windows error codes the stand-ins report, with the system's own sentences.

#include <cstdint>
#include <string>

enum WindowsError : uint32_t {
    kErrorFileNotFound = 2,
    kErrorAccessDenied = 5,
    kErrorInvalidName = 123,
    kErrorServiceAlreadyRunning = 1056,
    kErrorServiceCannotAcceptControl = 1061,
    kErrorServiceNotActive = 1062,
    kErrorServiceDoesNotExist = 1060,
    kErrorServiceMarkedForDelete = 1072,
    kErrorServiceExists = 1073,
};

std::string errorSentence(uint32_t code);
