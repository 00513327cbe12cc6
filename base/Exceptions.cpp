/*
 * Builds each exception's reader-facing message from its arguments, wrapped in fixed ASCII words,
 * and passes it to std::runtime_error, so that what() returns exactly that text.
 */
#include "base/Exceptions.h"

namespace lirabo {

// Prints the index in decimal, so index -1 gives "List index out of bounds (-1)".
EStringListError::EStringListError(long long index)
    : Exception("List index out of bounds (" + std::to_string(index) + ")") {}

EConvertError::EConvertError(const std::string& text)
    : Exception("'" + text + "' is not a valid integer value") {}

EIniFileException::EIniFileException(const std::string& fileName)
    : Exception("Unable to write to " + fileName) {}

EIniFileException::EIniFileException(const std::string& fileName, const std::string& reason)
    : Exception("Unable to write to " + fileName + ". " + reason) {}

// The path is placed between double quotes, and the reason follows after ". ".
EFOpenError::EFOpenError(const std::string& fullPath, const std::string& reason)
    : Exception("Cannot open file \"" + fullPath + "\". " + reason) {}

EOutOfResources::EOutOfResources() : Exception("Failed to Load Stream") {}

EDocumentChanged::EDocumentChanged(const std::string& fullPath)
    : Exception("The file \"" + fullPath +
                "\" changed on disk while it was shown: the parts not read before show as "
                "replacement marks. Drop it again to read it anew") {}

} // namespace lirabo
