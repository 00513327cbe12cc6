#pragma once
// Pictures (\pict): their kind, size and data, in hex or \bin; and the
// shapes (\shp) whose picture property (pib) holds one, shown inline where
// the shape is anchored.

#include "rtf/ReaderState.h"
#include "rtf/RtfKeywords.h"

#include <memory>
#include <string>
#include <string_view>

namespace lirabo::rtf {

class PictureReader {
public:
    explicit PictureReader(ReaderState& state) : state_(state) {}

    // A \pict group starts in the group on top; `inShape` when it is a shape's picture.
    void Start(bool inShape);
    void OnHex(std::string_view text);
    void OnBinary(std::string_view bytes);
    void OnWord(const KwInfo& info, const Token& t);
    // The picture's group ended: the picture, or nullptr for one that is not
    // shown (a kind Lirabo does not show, too large, or without data).
    [[nodiscard]] std::unique_ptr<Picture> Finish();

    // A \shp starts; its words and property names.
    void StartShape();
    void OnShapeWord(const KwInfo& info, const Token& t);
    void OnShapeNameText(std::string_view bytes);
    // Whether the shape's picture was shown (its \shprslt then is not).
    [[nodiscard]] bool ShapePictureShown() const { return shapePictureShown_; }

private:
    ReaderState& state_;
    // the shape being read: its extent in twips and its property's name
    std::int32_t shapeLeft_ = 0, shapeTop_ = 0, shapeRight_ = 0, shapeBottom_ = 0;
    std::string shapeName_;
    bool shapePictureShown_ = false;
    // the picture being read
    bool pictOpen_ = false;
    bool pictInShape_ = false;
    int pictKind_ = -1; // PictureKind, or -1 for a kind that is not shown
    bool pictTooBig_ = false;
    int nibble_ = -1;
    std::unique_ptr<Picture> pict_;
};

} // namespace lirabo::rtf
