/*
 * Turns a Windows error code into a fixed English sentence through one switch over the codes in
 * the header. A code outside that list gives a generic text with its decimal number, so 87 becomes
 * "Error 87." and the result is never empty.
 */
#include "windowserrors.h"

std::string errorSentence(uint32_t code)
{
    switch (code) {
    case kErrorFileNotFound:
        return "The system cannot find the file specified.";
    case kErrorAccessDenied:
        return "Access is denied.";
    case kErrorInvalidName:
        return "The filename, directory name, or volume label syntax is incorrect.";
    case kErrorServiceAlreadyRunning:
        return "An instance of the service is already running.";
    case kErrorServiceCannotAcceptControl:
        return "The service cannot accept control messages at this time.";
    case kErrorServiceNotActive:
        return "The service has not been started.";
    case kErrorServiceDoesNotExist:
        return "The specified service does not exist as an installed service.";
    case kErrorServiceMarkedForDelete:
        return "The specified service has been marked for deletion.";
    case kErrorServiceExists:
        return "The specified service already exists.";
    default:
        return "Error " + std::to_string(code) + ".";
    }
}
