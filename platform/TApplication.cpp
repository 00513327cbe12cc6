#include "platform/TApplication.h"

#include "platform/ErrorBox.h"
#include "platform/Fonts.h"
#include "resources/Version.h"

#include <QLibraryInfo>

namespace lirabo {

TApplication::TApplication(int& argc, char** argv) : QApplication(argc, argv) {
    SetErrorBoxCaption(ApplicationTitleFor(argc > 0 ? QByteArray(argv[0]) : QByteArray("lirabo")));
    setApplicationName(QStringLiteral("Lirabo"));
    setDesktopFileName(QString::fromLatin1(kDesktopFileName));
    // The interface is Chinese, so Qt's own texts are too, in any locale; where
    // Debian's Qt translations are missing they stay in English.
    if (qtTexts_.load(QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        installTranslator(&qtTexts_);
    InstallFontSubstitutions();
}

bool TApplication::notify(QObject* receiver, QEvent* event) {
    // A last resort that should never fire: every handler runs through
    // RunHandler, which shows its errors before they reach Qt's code. An
    // exception caught here has already unwound through Qt.
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        ShowException(e);
    }
    return true;
}

} // namespace lirabo
