/*
 * Shows exceptions and failed saves to the reader in message boxes. Three function-local statics
 * hold the state every call shares: the caption, the plain box hook and the retry hook. When a
 * hook is set, it takes the place of the box entirely.
 */
#include "platform/ErrorBox.h"

#include "platform/LocaleText.h"
#include "platform/WaylandFrame.h"

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <new>
#include <stdexcept>

namespace lirabo {
namespace {

ErrorBoxHook& Hook() {
    static ErrorBoxHook hook;
    return hook;
}

RetryBoxHook& RetryHook() {
    static RetryBoxHook hook;
    return hook;
}

QString& Caption() {
    static QString caption;
    return caption;
}

} // namespace

QString ErrorBoxText(const std::string& message) {
    QString text = FromLocaleText(message);
    // The last character is compared by its code: "disk full" gains a ".", while "failed." keeps
    // its own and "done!" is left as it is, since '!' is 0x21, below 0x2E.
    if (!text.isEmpty() && text.back() > u'.')
        text += u'.';
    return text;
}

QString ApplicationTitleFor(const QByteArray& executablePath) {
    // For example, "/usr/bin/LIRABO.bin" gives LIRABO and then Lirabo. With no slash, lastIndexOf
    // gives -1 and the whole path is kept.
    QByteArray name = executablePath.mid(executablePath.lastIndexOf('/') + 1);
    const qsizetype dot = name.indexOf('.');
    if (dot >= 0)
        name.truncate(dot);
    for (qsizetype i = 1; i < name.size(); ++i) {
        const char c = name[i];
        if (c >= 'A' && c <= 'Z')
            name[i] = static_cast<char>(c + ('a' - 'A'));
    }
    return FromLocaleText(
        std::string_view(name.constData(), static_cast<std::size_t>(name.size())));
}

void SetErrorBoxCaption(const QString& caption) {
    Caption() = caption;
}

QString ErrorBoxCaption() {
    // Only a null caption falls back to the application name; a caption set to an empty string
    // stays empty.
    return Caption().isNull() ? QApplication::applicationName() : Caption();
}

void ShowException(const std::exception& e) {
    const QString caption = ErrorBoxCaption();
    const QString text = ErrorBoxText(e.what());
    if (Hook()) {
        Hook()(caption, text);
        return;
    }
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::Ok,
                    QApplication::activeWindow());
    FrameOnWayland(box, QGuiApplication::platformName());
    box.exec();
}

bool AskRetry(const std::exception& e, const QString& consequence, const QString& goOn) {
    const QString caption = ErrorBoxCaption();
    const QString text = ErrorBoxText(e.what()) + u'\n' + consequence;
    if (RetryHook())
        return RetryHook()(caption, text, goOn);
    QMessageBox box(QMessageBox::Critical, caption, text, QMessageBox::NoButton,
                    QApplication::activeWindow());
    QPushButton* retry = box.addButton(QStringLiteral("重试"), QMessageBox::AcceptRole);
    // Pressing Escape clicks goOn, so clickedButton is not retry and the answer is false.
    box.setEscapeButton(box.addButton(goOn, QMessageBox::RejectRole));
    box.setDefaultButton(retry);
    FrameOnWayland(box, QGuiApplication::platformName());
    box.exec();
    return box.clickedButton() == retry;
}

void ShowCurrentException() {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        ShowException(std::runtime_error("Out of memory")); // its what() is a class name
    } catch (const std::exception& e) {
        ShowException(e);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
}

void SetErrorBoxHook(ErrorBoxHook hook) {
    Hook() = std::move(hook);
}

void SetRetryBoxHook(RetryBoxHook hook) {
    RetryHook() = std::move(hook);
}

} // namespace lirabo
