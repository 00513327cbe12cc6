#include "platform/Fonts.h"

#include <QGuiApplication>
#include <QStringList>

namespace lirabo {

QFont FormFont() {
    QFont font(QStringLiteral("MS Sans Serif"));
    // At the desktop's size, as the menus are: a larger desktop font (or a
    // scaled screen's) gives the dialogs larger text too.
    const QFont desktop = QGuiApplication::font();
    if (desktop.pointSizeF() > 0)
        font.setPointSizeF(desktop.pointSizeF());
    else if (desktop.pixelSize() > 0)
        font.setPixelSize(desktop.pixelSize());
    return font;
}

void InstallFontSubstitutions() {
    // Windows' Chinese faces, asked for by the reading view and by RTF documents.
    const QStringList cjkSans = {
        QStringLiteral("Microsoft YaHei"),   QStringLiteral("WenQuanYi Micro Hei"),
        QStringLiteral("Noto Sans CJK SC"),  QStringLiteral("Source Han Sans SC"),
        QStringLiteral("WenQuanYi Zen Hei"), QStringLiteral("Droid Sans Fallback")};
    const QStringList cjkSerif =
        QStringList{QStringLiteral("Noto Serif CJK SC"), QStringLiteral("AR PL UMing CN"),
                    QStringLiteral("Source Han Serif SC")} +
        cjkSans;
    for (const char* face :
         {"微软雅黑", "Microsoft YaHei", "黑体", "SimHei", "微软正黑体", "Microsoft JhengHei"})
        QFont::insertSubstitutions(QString::fromUtf8(face), cjkSans);
    for (const char* face :
         {"宋体", "SimSun", "新宋体", "NSimSun", "楷体", "KaiTi", "楷体_GB2312", "仿宋", "FangSong",
          "仿宋_GB2312", "细明体", "MingLiU", "新细明体", "PMingLiU"})
        QFont::insertSubstitutions(QString::fromUtf8(face), cjkSerif);
    QFont::insertSubstitutions(QStringLiteral("MS Sans Serif"),
                               {QStringLiteral("DejaVu Sans"), QStringLiteral("Sans Serif")});
}

} // namespace lirabo
