#pragma once
// A fresh temporary folder per test, removed afterwards.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

namespace lirabo::test {

class TempDir {
public:
    [[nodiscard]] QString Path() const { return dir_.path(); }
    [[nodiscard]] QString File(const QString& name) const { return dir_.filePath(name); }
    // Writes bytes to a file in the folder and returns its full path.
    QString Write(const QString& name, const QByteArray& bytes) const {
        QString p = File(name);
        QFile f(p);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
        return p;
    }

private:
    QTemporaryDir dir_;
};

} // namespace lirabo::test
