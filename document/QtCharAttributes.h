#pragma once
// The view's side of the character attributes of rtf/CharAttributes.h: how a
// run's attributes become its QTextCharFormat, and how lirabo-inspect prints
// them back from it. QtCharAttributes.cpp holds one row per attribute there,
// under the same name; an attribute without its row here does not build.

#include <QTextCharFormat>
#include <string>

namespace lirabo {

namespace rtf {
struct CharAttributes;
} // namespace rtf

// Sets the attributes a run gives in `q`; those at their default set nothing.
void ShowCharAttributes(const rtf::CharAttributes& attributes, QTextCharFormat& q);

// The printed attributes of `q` as JSON members: "bold": true, "italic": false, ...
std::string CharAttributesJson(const QTextCharFormat& q);

} // namespace lirabo
