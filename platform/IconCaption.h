#pragma once
// Captions of an icon view's items as the desktop's list view shows paths: at
// most a few lines wrapped at the item's width, the middle of the folder part
// elided with "…" when it does not fit, and the file name always whole.

#include <QFontMetricsF>
#include <QString>
#include <QStringList>

namespace lirabo {

// Wraps `text` at any character into lines no wider than `width` (a character
// wider than the width still gets a line of its own).
QStringList WrapAnywhere(const QString& text, const QFontMetricsF& metrics, qreal width);

// The lines to show for `path` in at most `maxLines` lines of `width`.
QStringList PathCaptionLines(const QString& path, const QFontMetricsF& metrics, qreal width,
                             int maxLines = 3);

} // namespace lirabo
