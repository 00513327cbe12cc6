#pragma once
// The reader window's fixed geometry and its view's font, kept once: the
// window lays itself out with them, the RTF builder sizes unsized text and
// wide pictures against them, and the bench builds the same view. Plain
// values, so that document/ reaches them without view/ or platform/.

#include <QRect>
#include <QSize>
#include <QString>

namespace lirabo {

// The window's client area (below the menu bar), and the reading view in it.
inline constexpr QSize kReaderClientSize(1008, 672);
inline constexpr QRect kReaderViewGeometry(8, 0, 990, 670);
// Blank pixels left and right of the text inside the view.
inline constexpr int kReaderTextMargin = 8;
// The widest a picture is shown: the view's text width, less a few pixels so
// that the caret beside a picture stays on the line.
inline constexpr int kReaderPictureMaxWidth =
    kReaderViewGeometry.width() - 2 * kReaderTextMargin - 4;

// The view's font, and the size of text whose document gives none.
inline constexpr int kReaderPointSize = 18;
inline QString ReaderFontFamily() {
    return QStringLiteral("微软雅黑");
}

} // namespace lirabo
