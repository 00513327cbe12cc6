#pragma once
// Captions of an icon view's items as the desktop's list view shows paths: at
// most a few lines wrapped at the item's width where a line may break (after a
// blank or a "/", between ideographs), the middle of the folder part elided
// with "…" when it does not fit, and the file name whole.

#include <QFontMetricsF>
#include <QString>
#include <QStringList>

namespace lirabo {

// Wraps `text` into lines no wider than `width`, each ending where a line may
// break; a word wider than the width alone is cut where it reaches the width
// (a character wider than the width still gets a line of its own).
QStringList WrapCaption(const QString& text, const QFontMetricsF& metrics, qreal width);

// The lines to show for `path` in at most `maxLines` lines of `width`: the
// whole path when it fits, else as much of the folder's start and end as fits
// beside the whole file name. Only a file name that alone needs more than
// `maxLines` lines loses its middle: whole words of its start and of its end
// (the extension) stay.
QStringList PathCaptionLines(const QString& path, const QFontMetricsF& metrics, qreal width,
                             int maxLines = 3);

} // namespace lirabo
