#pragma once
// A reading cursor and editor on a fixed page, as the reading view's text area
// would be, with the reading font: the model driven without any window.

#include "layout/ReadingCursor.h"
#include "layout/ReadingEditor.h"

#include <QFont>
#include <QSizeF>
#include <memory>
#include <utility>

namespace lirabo::test {

class FixedPage final : public ReadingCursor::Host {
public:
    [[nodiscard]] QSizeF PageSize() const override { return {974, 600}; }
};

struct Reader {
    explicit Reader(std::shared_ptr<const TextDocument> doc) {
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPointSize(18);
        cursor.Layout().SetFont(font);
        editor.SetDocument(std::move(doc));
    }
    [[nodiscard]] QString Text() const { return cursor.Document().Text(); }
    [[nodiscard]] qsizetype Size() const { return Text().size(); }

    FixedPage page;
    ReadingCursor cursor{page};
    ReadingEditor editor{cursor};
};

} // namespace lirabo::test
