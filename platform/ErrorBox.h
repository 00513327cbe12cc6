#pragma once
// The error box: how an exception that leaves a handler reaches the reader.
// A critical message box whose caption is the application title (from the
// executable's name, see ApplicationTitleFor) and whose text
// is the exception's message, with a "." appended when the message is not empty
// and its last character sorts after ".". The program then goes on. On Wayland
// the box keeps one size under Lirabo's own title bar (platform/WaylandFrame.h).
//
// Every handler runs through RunHandler, so that its exceptions stop there and
// never unwind through Qt's code.

#include <QString>
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace lirabo {

// The message (in the locale's encoding, see base/Exceptions.h) as the box shows it.
QString ErrorBoxText(const std::string& message);

// The application title from the executable's path: its file name without the
// folder, cut at the first ".", every byte after the first in lower case.
QString ApplicationTitleFor(const QByteArray& executablePath);

// The caption of every box; until it is set (the application object sets it
// from ApplicationTitleFor), the application's name.
void SetErrorBoxCaption(const QString& caption);
QString ErrorBoxCaption();

// Shows the box for an exception (a Lirabo error or any std::exception).
void ShowException(const std::exception& e);

// Shows the box for the exception being handled; call it only inside a catch.
void ShowCurrentException();

// Runs a handler (a menu command, a drop, a double click, the form's own
// events). When it throws, the rest of it does not run, what it changed stays
// changed, and the error box shows the exception. True when it ran to its end.
template <typename Handler> bool RunHandler(Handler&& handler) {
    try {
        std::forward<Handler>(handler)();
        return true;
    } catch (...) {
        ShowCurrentException();
        return false;
    }
}

// The box for a save that failed: the error, then `consequence` (what going on
// without the save means), with the buttons 重试 and `goOn` (Escape goes on,
// so the box never holds the reader). True when the reader chose to retry.
bool AskRetry(const std::exception& e, const QString& consequence, const QString& goOn);

// Runs a save until it works or the reader chooses to go on without it (see
// AskRetry). True when it saved. Only std::exception is asked about; anything
// else leaves as from any handler.
template <typename Save>
bool RunWithRetry(Save&& save, const QString& consequence, const QString& goOn) {
    for (;;) {
        try {
            save();
            return true;
        } catch (const std::exception& e) {
            if (!AskRetry(e, consequence, goOn))
                return false;
        }
    }
}

// Tests replace the box to read what it would show; an empty function restores it.
using ErrorBoxHook = std::function<void(const QString& caption, const QString& text)>;
void SetErrorBoxHook(ErrorBoxHook hook);
// And the retry box, answering true to retry.
using RetryBoxHook =
    std::function<bool(const QString& caption, const QString& text, const QString& goOn)>;
void SetRetryBoxHook(RetryBoxHook hook);

} // namespace lirabo
