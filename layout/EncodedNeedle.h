#pragma once
// What a search seeks in a plain-text document's bytes: a stretch of the
// folded needle (its anchor) whose every form, encoded as the file is, makes a
// small set of byte strings. Every match holds one of them where its anchor
// is, so the text around those places is all that needs decoding and folding.
//
// The anchor is chosen for its longest shortest form, so it turns up rarely in
// other text: a run of characters when their forms multiply to few strings and
// no character folds to several that could reach into it (㈠ folds to "(一)"),
// else one character, with every character whose folded form holds it.

#include "layout/TextFolding.h"

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace lirabo {

struct EncodedNeedle {
    std::vector<QByteArray> patterns; // none: no form can be written in the encoding
    qsizetype reachBefore = 0;        // text units a match may start before a pattern's place
    qint64 tailBytes = 0;             // bytes a pattern may lie past a match's start
};

// Forms of a run multiplied out at most, and of one character at most.
inline constexpr std::size_t kMaxRunForms = 16;
inline constexpr std::size_t kMaxCharacterForms = 256;

// The plan for `folded` (a needle folded as `options` ask) in `encoding`; none
// when the bytes cannot stand for the text (a U+FFFD, which bytes that do not
// decode also give, or a character of too many forms).
[[nodiscard]] std::optional<EncodedNeedle>
PlanEncodedNeedle(QStringView folded, const SearchOptions& options, const QString& encoding);

} // namespace lirabo
