#pragma once
// The error box: how an exception that leaves a handler reaches the reader.
// A critical message box whose caption is the application title and whose text
// is the exception's message, with a "." appended when the message is not empty
// and its last character sorts after ".". The program then goes on.

#include <QString>
#include <exception>
#include <functional>
#include <string>

namespace lirabo {

// The message as the box shows it.
QString ErrorBoxText(const std::string& message);

// The application title from the executable's path: its file name without the
// folder, cut at the first ".", every byte after the first in lower case.
QString ApplicationTitleFor(const QByteArray& executablePath);

// Shows the box for an exception (a Lirabo error or any std::exception).
void ShowException(const std::exception& e);

// Tests replace the box to read what it would show; an empty function restores it.
using ErrorBoxHook = std::function<void(const QString& caption, const QString& text)>;
void SetErrorBoxHook(ErrorBoxHook hook);

} // namespace lirabo
