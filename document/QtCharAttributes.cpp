/*
 * Turns a run's RTF character attributes into a QTextCharFormat and prints some of them back as
 * JSON. Each attribute has its own QtCharAttribute specialization holding Show and Json. The
 * attribute list macro expands once per attribute in both public functions, so an attribute
 * lacking a specialization fails to compile. Show sets a property only for a non-default value,
 * leaving Qt's default in place otherwise.
 */
#include "document/QtCharAttributes.h"

#include "rtf/CharAttributes.h"

#include <QFont>
#include <sstream>

namespace lirabo {

namespace {

using rtf::CharAttr;

std::string JsonBool(bool v) {
    return v ? "true" : "false";
}

// One row per attribute: Show sets it in the view's format; Json prints it
// back under the name kJson (nullptr: lirabo-inspect leaves it out).
template <CharAttr A> struct QtCharAttribute;

template <> struct QtCharAttribute<CharAttr::Bold> {
    static constexpr const char* kJson = "bold";
    static void Show(bool v, QTextCharFormat& q) {
        if (v)
            q.setFontWeight(QFont::Bold);
    }
    // Any weight at or above Bold prints true, so a heavier weight also counts as bold.
    static std::string Json(const QTextCharFormat& q) {
        return JsonBool(q.fontWeight() >= QFont::Bold);
    }
};

template <> struct QtCharAttribute<CharAttr::Italic> {
    static constexpr const char* kJson = "italic";
    static void Show(bool v, QTextCharFormat& q) {
        if (v)
            q.setFontItalic(true);
    }
    // An unset italic reads back as false, the same as one never shown.
    static std::string Json(const QTextCharFormat& q) { return JsonBool(q.fontItalic()); }
};

template <> struct QtCharAttribute<CharAttr::Underline> {
    static constexpr const char* kJson = "underline";
    static void Show(bool v, QTextCharFormat& q) {
        if (v)
            q.setFontUnderline(true);
    }
    static std::string Json(const QTextCharFormat& q) { return JsonBool(q.fontUnderline()); }
};

template <> struct QtCharAttribute<CharAttr::Strike> {
    static constexpr const char* kJson = nullptr;
    static void Show(bool v, QTextCharFormat& q) {
        if (v)
            q.setFontStrikeOut(true);
    }
    static std::string Json(const QTextCharFormat& q) { return JsonBool(q.fontStrikeOut()); }
};

template <> struct QtCharAttribute<CharAttr::VerticalAlign> {
    static constexpr const char* kJson = nullptr;
    static void Show(rtf::VerticalAlign v, QTextCharFormat& q) {
        if (v == rtf::VerticalAlign::Super)
            q.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (v == rtf::VerticalAlign::Sub)
            q.setVerticalAlignment(QTextCharFormat::AlignSubScript);
    }
    // Prints the alignment enum's integer value, not its name.
    static std::string Json(const QTextCharFormat& q) {
        return std::to_string(static_cast<int>(q.verticalAlignment()));
    }
};

template <> struct QtCharAttribute<CharAttr::Caps> {
    static constexpr const char* kJson = nullptr;
    static void Show(rtf::Caps v, QTextCharFormat& q) {
        if (v == rtf::Caps::All)
            q.setFontCapitalization(QFont::AllUppercase);
        else if (v == rtf::Caps::Small)
            q.setFontCapitalization(QFont::SmallCaps);
    }
    static std::string Json(const QTextCharFormat& q) {
        return std::to_string(static_cast<int>(q.fontCapitalization()));
    }
};

template <> struct QtCharAttribute<CharAttr::FontSize> {
    static constexpr const char* kJson = "size";
    // RTF sizes come in half-points, so 23 gives 11.5 pt; zero or a negative size leaves the size
    // unset.
    static void Show(std::int32_t halfPoints, QTextCharFormat& q) {
        if (halfPoints > 0)
            q.setFontPointSize(halfPoints / 2.0);
    }
    static std::string Json(const QTextCharFormat& q) {
        // A run with no size of its own prints "size": null rather than a number.
        if (!q.hasProperty(QTextFormat::FontPointSize))
            return "null";
        std::ostringstream s;
        s << q.fontPointSize();
        return s.str();
    }
};

} // namespace

void ShowCharAttributes(const rtf::CharAttributes& attributes, QTextCharFormat& q) {
// One Show call per listed attribute, each passed its own field of the reader's attributes.
#define LIRABO_SHOW_CHAR_ATTRIBUTE(name, type, field, def, largest, words)                         \
    QtCharAttribute<CharAttr::name>::Show(attributes.field, q);
    LIRABO_RTF_CHAR_ATTRIBUTES(LIRABO_SHOW_CHAR_ATTRIBUTE)
#undef LIRABO_SHOW_CHAR_ATTRIBUTE
}

std::string CharAttributesJson(const QTextCharFormat& q) {
    std::string json;
    // The first member has no leading comma: "\"bold\": true", then ", \"italic\": false". The
    // result has no surrounding braces.
    const auto add = [&json](const char* name, const std::string& value) {
        json += (json.empty() ? "\"" : ", \"") + std::string(name) + "\": " + value;
    };
#define LIRABO_CHAR_ATTRIBUTE_JSON(name, type, field, def, largest, words)                         \
    if constexpr (QtCharAttribute<CharAttr::name>::kJson != nullptr)                               \
        add(QtCharAttribute<CharAttr::name>::kJson, QtCharAttribute<CharAttr::name>::Json(q));
    LIRABO_RTF_CHAR_ATTRIBUTES(LIRABO_CHAR_ATTRIBUTE_JSON)
#undef LIRABO_CHAR_ATTRIBUTE_JSON
    return json;
}

} // namespace lirabo
