#pragma once
// The exceptions Lirabo raises, each carrying the exact message the reader sees
// in the error box. Plain C++ so that the history library needs no GUI.
//
// A message is text in the locale's encoding, the one in which the system gives
// its own messages (strerror) and in which file names and the history's paths
// come: a message is built from those bytes as they are, around Lirabo's own
// words in ASCII, which every such encoding shares. Nothing converts a message
// on its way; whoever shows one decodes it with the locale's encoding (the error
// box does, platform/LocaleText.h), and stderr takes it as it is.

#include <stdexcept>
#include <string>

namespace lirabo {

// Base of every error that Lirabo shows to the reader.
class Exception : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A string list was read or written at an index outside 0 … count − 1.
class EStringListError : public Exception {
public:
    explicit EStringListError(long long index);
};

// A text is not a valid integer.
class EConvertError : public Exception {
public:
    explicit EConvertError(const std::string& text);
};

// The settings file could not be written; `fileName` is the name the settings
// object was made with ("tini.ini"), not its full path.
class EIniFileException : public Exception {
public:
    explicit EIniFileException(const std::string& fileName);
    // With the reason after the usual message: "Unable to write to tini.ini. <reason>".
    EIniFileException(const std::string& fileName, const std::string& reason);
};

// A document could not be opened; `fullPath` and the system's reason.
class EFOpenError : public Exception {
public:
    EFOpenError(const std::string& fullPath, const std::string& reason);
};

// A document could be opened but neither RTF nor plain text could be loaded.
class EOutOfResources : public Exception {
public:
    EOutOfResources();
};

// The file shown changed or vanished on disk while it was shown.
class EDocumentChanged : public Exception {
public:
    explicit EDocumentChanged(const std::string& fullPath);
};

// A document is past one of the limits of what Lirabo opens; the message names it.
class EDocumentTooLarge : public Exception {
public:
    using Exception::Exception;
};

} // namespace lirabo
