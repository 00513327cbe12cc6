/*
 * Asks for a document's path, either through a test hook when one is set or through Qt's open-file
 * dialog limited to local files.
 */
#include "platform/OpenDialog.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QUrl>

namespace lirabo {
namespace {

// A function-local static, so the hook exists from its first use by either function.
std::function<QByteArray(const QString&)>& Hook() {
    static std::function<QByteArray(const QString&)> hook;
    return hook;
}

} // namespace

QByteArray AskForDocument(QWidget* parent, const QString& folder) {
    const QString start = folder.isEmpty() ? QDir::homePath() : folder;
    if (Hook())
        return Hook()(start);
    const QUrl chosen =
        QFileDialog::getOpenFileUrl(parent, QStringLiteral("打开"), QUrl::fromLocalFile(start),
                                    QStringLiteral("文档 (*.txt *.rtf *.TXT *.RTF);;所有文件 (*)"),
                                    nullptr, QFileDialog::Options(), {QStringLiteral("file")});
    // A cancelled dialog gives an empty URL, which is not a local file, so the result is empty.
    if (!chosen.isLocalFile())
        return {};
    return QFile::encodeName(chosen.toLocalFile());
}

void SetOpenDialogHook(std::function<QByteArray(const QString& folder)> hook) {
    Hook() = std::move(hook);
}

} // namespace lirabo
