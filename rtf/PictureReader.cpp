/*
 * Collects one picture at a time for the reader. Start opens a picture and makes the top group its
 * destination. OnHex and OnBinary add its bytes up to the picture limit, OnWord sets its kind,
 * goal size and scale, and Finish hands the picture over or drops it. The shape methods keep the
 * current \shp's extent and the name of its current property, so that a "pib" value leads to
 * Start(true) and Finish can give an unsized picture the shape's size.
 */
#include "rtf/PictureReader.h"

#include "base/HexDigit.h"

#include <algorithm>

namespace lirabo::rtf {

namespace {

constexpr std::size_t kMaxShapeName = 32;

} // namespace

// pictKind_ starts at -1, so a picture with no \pngblip or \jpegblip word is dropped by Finish.
void PictureReader::Start(bool inShape) {
    state_.Top().dest = Dest::Pict;
    pictOpen_ = true;
    pictInShape_ = inShape;
    pictKind_ = -1;
    pictTooBig_ = false;
    nibble_ = -1;
    pict_ = std::make_unique<Picture>();
}

void PictureReader::OnHex(std::string_view text) {
    if (!pictOpen_ || pictTooBig_)
        return;
    std::string& data = pict_->data;
    // Two hex digits make one byte, high digit first. Other characters, such as line breaks, are
    // passed over. nibble_ keeps a lone digit across calls, so "A" and "5" arriving in separate
    // text tokens still give 0xA5.
    for (char ch : text) {
        const int v = HexDigitValue(ch);
        if (v < 0)
            continue;
        if (nibble_ < 0) {
            nibble_ = v;
            continue;
        }
        // At the limit the data is cleared and pictTooBig_ makes all later bytes be ignored, so
        // the picture is dropped rather than shown cut.
        if (data.size() >= state_.limits.maxPictureBytes) {
            pictTooBig_ = true;
            data.clear();
            return;
        }
        data.push_back(static_cast<char>(nibble_ << 4 | v));
        nibble_ = -1;
    }
}

void PictureReader::OnBinary(std::string_view bytes) {
    if (!pictOpen_ || pictTooBig_)
        return;
    // The room left is the limit less the data already held; min keeps that subtraction from
    // wrapping. For example, a limit of 100 with 90 bytes held leaves 10, so 11 more bytes mark
    // the picture too big.
    if (bytes.size() > state_.limits.maxPictureBytes -
                           std::min(state_.limits.maxPictureBytes, pict_->data.size())) {
        pictTooBig_ = true;
        pict_->data.clear();
        return;
    }
    pict_->data.append(bytes);
}

void PictureReader::OnWord(const KwInfo& info, const Token& t) {
    // pict_ is null before the first Start and after Finish moves it out, so words arriving then
    // are ignored. The last blip word decides the kind.
    if (!pict_)
        return;
    const std::int32_t p = t.param;
    switch (info.kw) {
    case Kw::PngBlip:
        pictKind_ = static_cast<int>(PictureKind::Png);
        break;
    case Kw::JpegBlip:
        pictKind_ = static_cast<int>(PictureKind::Jpeg);
        break;
    case Kw::OtherBlip:
        pictKind_ = -1;
        break;
    case Kw::PicWGoal:
        pict_->goalWidth = ClampTo(p, 0, kMaxTwips);
        break;
    case Kw::PicHGoal:
        pict_->goalHeight = ClampTo(p, 0, kMaxTwips);
        break;
    case Kw::PicScaleX:
        pict_->scaleX = ClampTo(p, 1, 1000);
        break;
    case Kw::PicScaleY:
        pict_->scaleY = ClampTo(p, 1, 1000);
        break;
    default:
        break;
    }
}

std::unique_ptr<Picture> PictureReader::Finish() {
    if (!pictOpen_)
        return nullptr;
    pictOpen_ = false;
    std::unique_ptr<Picture> pict = std::move(pict_);
    if (pictKind_ < 0 || pictTooBig_ || pict->data.empty())
        return nullptr; // a kind we do not show (metafiles, DIBs ...) or no data
    pict->kind = static_cast<PictureKind>(pictKind_);
    if (pictInShape_) {
        // A floating picture is shown inline where its anchor stands, at the
        // shape's size when the picture gives none of its own.
        shapePictureShown_ = true;
        // For example, \shpleft0 \shpright2880 \shptop0 \shpbottom1440 give 2880 by 1440 twips,
        // and the scales go back to 100 so that this size is the one shown.
        if (pict->goalWidth == 0 && pict->goalHeight == 0 && shapeRight_ > shapeLeft_ &&
            shapeBottom_ > shapeTop_) {
            pict->goalWidth = std::min(shapeRight_ - shapeLeft_, kMaxTwips);
            pict->goalHeight = std::min(shapeBottom_ - shapeTop_, kMaxTwips);
            pict->scaleX = pict->scaleY = 100;
        }
    }
    return pict;
}

void PictureReader::StartShape() {
    shapeLeft_ = shapeTop_ = shapeRight_ = shapeBottom_ = 0;
    shapePictureShown_ = false;
}

void PictureReader::OnShapeWord(const KwInfo& info, const Token& t) {
    GroupState& s = state_.Top();
    const std::int32_t p = ClampTo(t.param, -kMaxTwips, kMaxTwips);
    switch (info.kw) {
    case Kw::Sp:
        // \sp starts a new property, so the previous property's name cannot decide how this one's
        // \sv is read.
        shapeName_.clear();
        break;
    case Kw::Sn:
        shapeName_.clear();
        s.dest = Dest::ShapeName;
        break;
    case Kw::Sv:
        s.dest = shapeName_ == "pib" ? Dest::ShapePicture : Dest::Skip;
        break;
    case Kw::ShpLeft:
        shapeLeft_ = p;
        break;
    case Kw::ShpTop:
        shapeTop_ = p;
        break;
    case Kw::ShpRight:
        shapeRight_ = p;
        break;
    case Kw::ShpBottom:
        shapeBottom_ = p;
        break;
    default:
        break;
    }
}

void PictureReader::OnShapeNameText(std::string_view bytes) {
    // Appends only what still fits: with 30 characters held and 5 bytes given, 2 are appended.
    shapeName_.append(bytes.substr(0, kMaxShapeName - std::min(kMaxShapeName, shapeName_.size())));
}

} // namespace lirabo::rtf
