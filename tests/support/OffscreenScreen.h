#pragma once
// Qt's offscreen platform with one 1080p desktop screen in place of its own
// 800 × 800 one, on which the reader window would be fitted smaller than its
// size. Set up before the application object is made; processes started later
// inherit it through QT_QPA_PLATFORM, while this object lives.

#include <QFile>
#include <QTemporaryDir>
#include <optional>

namespace lirabo::test {

class OffscreenDesktopScreen {
public:
    OffscreenDesktopScreen() {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        if (!(platform.isEmpty() || platform == "offscreen"))
            return; // a real display, or a screen set up already (a child's)
        if (!folder_.emplace().isValid())
            return;
        QFile config(folder_->filePath(QStringLiteral("screens.json")));
        if (!config.open(QIODevice::WriteOnly))
            return;
        config.write(R"({"screens": [{"name": "1080p", "x": 0, "y": 0, "width": 1920,)"
                     R"( "height": 1080, "logicalDpi": 96, "dpr": 1}]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + QFile::encodeName(config.fileName()));
    }

private:
    std::optional<QTemporaryDir> folder_;
};

} // namespace lirabo::test
