#pragma once
// 打开…: the desktop's own file dialog for choosing a document (Qt's native
// dialog, which goes through the desktop portal where there is one, so the
// file chooser is the desktop's, Flatpak or not).

#include <QByteArray>
#include <QString>
#include <functional>

class QWidget;

namespace lirabo {

// The chosen file's path as the file system names it; empty when cancelled.
// `folder` is where the dialog starts (empty: the user's home).
QByteArray AskForDocument(QWidget* parent, const QString& folder);

// Tests answer in place of the dialog: the hook gets the start folder and
// returns the path chosen. An empty hook brings the dialog back.
void SetOpenDialogHook(std::function<QByteArray(const QString& folder)> hook);

} // namespace lirabo
