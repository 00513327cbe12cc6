/*
 * Reads an RTF document token by token. Reader keeps the group stack in ReaderState; each pushed
 * group copies its parent's state, and popping a group undoes whatever it changed. Text, bytes and
 * words go to the handler of the top group's destination: the font, colour or list tables,
 * pictures, or the body. Words in the body change the destination through EnterDestination.
 * ModelSink gathers the body's paragraphs into a Document, and Read and ReadInto first check for
 * an RTF header and raise zero limits.
 */
#include "rtf/RtfReader.h"

#include "rtf/BodyTextReader.h"
#include "rtf/ColorTableReader.h"
#include "rtf/FontTableReader.h"
#include "rtf/ListTableReader.h"
#include "rtf/PictureReader.h"
#include "rtf/ReaderState.h"
#include "rtf/RtfKeywords.h"
#include "rtf/RtfTokenizer.h"

#include <algorithm>
#include <utility>

namespace lirabo::rtf {

namespace {

// The single character of a picture paragraph.
constexpr char16_t kObjectReplacement = u'\uFFFC';

// Reads the tokens and keeps the stack of groups; each group's text and words
// go to the handler of its destination.
class Reader {
public:
    // Members are built in declaration order, and the handlers take state_ by reference, so state_
    // must stay declared above them.
    Reader(std::string_view in, CodePageDecoder& decoder, ParagraphSink& sink, const Limits& limits)
        : tok_(in), state_(decoder, limits), fonts_(state_), lists_(state_), pictures_(state_),
          body_(state_, sink, fonts_, colours_, lists_) {}

    DocumentInfo ReadAll();

private:
    void PushGroup();
    void PopGroup();
    void OnText(std::string_view bytes);
    void OnBytes(std::string_view bytes);
    void OnSymbol(char c);
    void OnBinary(std::string_view data);
    void OnWord(const Token& t, bool star);
    // A word of the body that starts a destination; false for any other.
    bool EnterDestination(const KwInfo& info, const Token& t);

    Tokenizer tok_;
    ReaderState state_;
    // Groups past maxGroupDepth are not pushed but only counted here, so their closing braces pop
    // nothing. Their contents go to the deepest group that was kept.
    std::size_t overflowDepth_ = 0; // groups past the depth limit
    // Cleared by the next token of any kind, so \* affects only the word right after it.
    bool starPending_ = false;      // the last token was \*
    FontTableReader fonts_;
    ColorTableReader colours_;
    ListTableReader lists_;
    PictureReader pictures_;
    BodyTextReader body_;
};

DocumentInfo Reader::ReadAll() {
    std::vector<GroupState>& stack = state_.stack;
    const std::atomic<bool>* cancel = state_.limits.cancel;
    // The check also runs at token 0, so a cancel set before reading stops it at once.
    for (std::uint32_t tokens = 0;; ++tokens) {
        if (state_.stop)
            break;
        // Every few thousand tokens, a few microseconds of reading apart.
        if (cancel != nullptr && tokens % 4096 == 0 && cancel->load(std::memory_order_relaxed))
            break;
        const Token t = tok_.Next();
        if (t.type == TokenType::End)
            break;
        // Tokens before the first { are ignored, and that { pushes the root group without telling
        // the body reader.
        if (stack.empty()) {
            if (t.type != TokenType::GroupStart)
                continue; // blanks before the document
            PushGroup();
            continue;
        }
        const bool star = std::exchange(starPending_, false);
        switch (t.type) {
        case TokenType::Text:
            OnText(t.text);
            continue;
        case TokenType::Hex:
            OnBytes(t.text);
            continue;
        case TokenType::Symbol:
            if (t.symbol == '\\' || t.symbol == '{' || t.symbol == '}') {
                OnBytes(std::string_view(&t.symbol, 1)); // may be the trail byte of a DBCS pair
                continue;
            }
            break;
        default:
            break;
        }
        // Reached only for group, symbol, word and binary tokens; runs of text and bytes go to the
        // handlers before it without this flush.
        body_.Flush();
        switch (t.type) {
        case TokenType::GroupStart:
            state_.fallback.Cancel();
            PushGroup();
            break;
        case TokenType::GroupEnd:
            state_.fallback.Cancel();
            PopGroup();
            break;
        case TokenType::Symbol:
            OnSymbol(t.symbol);
            break;
        case TokenType::Word:
            OnWord(t, star);
            break;
        case TokenType::Binary:
            OnBinary(t.text);
            break;
        default:
            break;
        }
        if (stack.empty())
            break; // the document's group closed; what follows is not part of it
    }
    // When the input ends with groups still open, the document is marked truncated unless a limit
    // already stopped reading. overflowDepth_ is zeroed so that PopGroup closes real groups, each
    // reaching its handlers.
    if (!stack.empty()) {
        if (!state_.stop)
            state_.doc.truncated = true;
        body_.Flush();
        overflowDepth_ = 0;
        while (!stack.empty() && !state_.stop)
            PopGroup();
    }
    body_.Finish();
    return std::move(state_.doc);
}

void Reader::PushGroup() {
    std::vector<GroupState>& stack = state_.stack;
    if (stack.size() >= state_.limits.maxGroupDepth) {
        ++overflowDepth_;
        return;
    }
    // The root group starts from default state.
    if (stack.empty()) {
        stack.emplace_back();
        return;
    }
    body_.OnGroupStart();
    // The child copies its parent, so formats and destination carry inward. A group nested in a
    // picture is skipped so its text is not read as hex.
    GroupState s = stack.back();
    if (s.dest == Dest::Pict)
        s.dest = Dest::Skip; // \*\blipuid, \*\picprop and the like
    stack.push_back(s);
}

void Reader::PopGroup() {
    if (overflowDepth_ > 0) {
        --overflowDepth_;
        return;
    }
    std::vector<GroupState>& stack = state_.stack;
    const GroupState popped = stack.back();
    stack.pop_back();
    // A picture is finished only when the group it started in closes; its nested groups were set
    // to Skip.
    if (popped.dest == Dest::Pict) {
        if (std::unique_ptr<Picture> picture = pictures_.Finish())
            body_.AddPicture(std::move(picture));
    } else if (popped.dest == Dest::FontTable) {
        // Every popped group with this destination calls Finish, including entry groups nested in
        // the table, since they inherit FontTable.
        fonts_.Finish();
    }
    if (stack.empty())
        return;
    // The body reader sees the closed group first, then the list reader sees it together with the
    // group it returns to.
    body_.OnGroupEnd(popped);
    lists_.OnGroupEnd(popped, stack.back());
}

void Reader::OnText(std::string_view bytes) {
    // The fallback counter sees every text token, whatever the destination.
    state_.fallback.SkipBytes(bytes);
    switch (state_.Top().dest) {
    case Dest::Body:
        body_.OnBytes(bytes);
        break;
    case Dest::FontTable:
        fonts_.OnText(bytes);
        break;
    case Dest::ColorTable:
        colours_.OnText(bytes);
        break;
    case Dest::Pict:
        pictures_.OnHex(bytes);
        break;
    case Dest::LevelText:
        lists_.OnLevelTextBytes(bytes);
        break;
    case Dest::ShapeName:
        pictures_.OnShapeNameText(bytes);
        break;
    case Dest::StyleSheet:
        body_.OnStyleBytes(bytes);
        break;
    default:
        break;
    }
}

// Bytes of \'hh (each one \uc fallback character) or an escaped \ { }.
void Reader::OnBytes(std::string_view bytes) {
    state_.fallback.SkipBytes(bytes);
    // Picture, colour-table and shape-name groups drop escaped bytes.
    switch (state_.Top().dest) {
    case Dest::Body:
        body_.OnBytes(bytes);
        break;
    case Dest::LevelText:
        lists_.OnLevelTextBytes(bytes);
        break;
    case Dest::FontTable:
        fonts_.OnBytes(bytes);
        break;
    case Dest::StyleSheet:
        body_.OnStyleBytes(bytes);
        break;
    default:
        break;
    }
}

void Reader::OnSymbol(char c) {
    if (c == '*') {
        starPending_ = true;
        return;
    }
    if (state_.fallback.SkipToken())
        return;
    if (state_.Top().dest == Dest::Body)
        body_.OnSymbol(c);
}

void Reader::OnBinary(std::string_view data) {
    // A \bin block counts as one fallback character and is kept only inside a picture.
    if (state_.fallback.SkipToken())
        return;
    if (state_.Top().dest == Dest::Pict)
        pictures_.OnBinary(data);
}

void Reader::OnWord(const Token& t, bool star) {
    GroupState& s = state_.Top();
    // Nothing in a skipped group is looked up.
    if (s.dest == Dest::Skip)
        return;
    const KwInfo* found = FindKeyword(t.text);
    if (found == nullptr) {
        if (star)
            s.dest = Dest::Skip; // an ignorable destination we do not know
        return;
    }
    const KwInfo& info = *found;
    if (star && !IsDestination(info.kw)) {
        s.dest = Dest::Skip;
        return;
    }
    if (info.kw == Kw::SkipDest) {
        s.dest = Dest::Skip;
        return;
    }
    if (state_.fallback.Pending()) {
        switch (info.kw) {
        case Kw::Char:
        case Kw::Chftn:
            state_.fallback.SkipToken(); // a fallback character written as a word
            return;
        case Kw::U:
        case Kw::Par:
        case Kw::Line:
        case Kw::Tab:
        case Kw::Page:
        case Kw::Cell:
        case Kw::Row:
            state_.fallback.Cancel(); // the fallback was shorter than \uc said
            break;
        default:
            break;
        }
    }

    switch (s.dest) {
    // In an object, only \result brings its group back to the body.
    case Dest::Object:
        if (info.kw == Kw::Result)
            s.dest = Dest::Body;
        return;
    case Dest::FontTable:
        fonts_.OnWord(info, t);
        return;
    case Dest::ColorTable:
        colours_.OnWord(info, t);
        return;
    case Dest::Pict:
        pictures_.OnWord(info, t);
        return;
    case Dest::ListTable:
        lists_.OnWord(info, t);
        return;
    case Dest::LevelText:
        lists_.OnLevelTextWord(info, t);
        return;
    case Dest::Body:
        if (!EnterDestination(info, t))
            body_.OnWord(info, t);
        return;
    case Dest::Shape:
        pictures_.OnShapeWord(info, t);
        return;
    case Dest::ShapePicture:
        // Start(true) itself makes the group a picture group.
        if (info.kw == Kw::Pict)
            pictures_.Start(true);
        return;
    case Dest::StyleSheet:
    case Dest::DefChp:
        body_.OnStyleWord(info, t, s.dest == Dest::StyleSheet);
        return;
    case Dest::ShapeName:
    case Dest::Skip:
        return;
    }
}

bool Reader::EnterDestination(const KwInfo& info, const Token& t) {
    GroupState& s = state_.Top();
    switch (info.kw) {
    case Kw::FontTable:
        s.dest = Dest::FontTable;
        fonts_.Start();
        return true;
    case Kw::ColorTable:
        s.dest = Dest::ColorTable;
        colours_.Start();
        return true;
    case Kw::Object:
        s.dest = Dest::Object;
        return true;
    case Kw::Pict:
        pictures_.Start(false);
        return true;
    case Kw::ShpInst:
        s.dest = Dest::Shape;
        return true;
    case Kw::DefChp:
        body_.StartDefaultFormat();
        return true;
    case Kw::StyleSheet:
        body_.StartStyleSheet();
        return true;
    case Kw::Sp:
    case Kw::Sn:
    case Kw::Sv:
        s.dest = Dest::Skip; // a shape property outside a shape
        return true;
    case Kw::ListTable:
        s.dest = Dest::ListTable;
        return true;
    case Kw::LevelText:
        s.dest = Dest::Skip; // only read in the list table
        return true;
    // Returns false, so the body reader also gets the word. \shprslt is skipped when the shape's
    // picture already made a paragraph, so the picture is not shown twice.
    case Kw::BodyDest:
        if (t.text == "shp")
            pictures_.StartShape();
        else if (t.text == "shprslt" && pictures_.ShapePictureShown())
            s.dest = Dest::Skip; // the shape's picture is already shown
        return false;            // the body reads list text, and the rest is body text
    default:
        return false;
    }
}

// Fills the model's paragraphs.
class ModelSink final : public ParagraphSink {
public:
    explicit ModelSink(std::vector<Paragraph>& out) : out_(out) {}

    [[nodiscard]] std::size_t Size() const override { return cur_.text.size(); }
    // i must be below Size().
    [[nodiscard]] char16_t At(std::size_t i) const override { return cur_.text[i]; }
    void Append(std::u16string_view s) override { cur_.text.append(s); }
    // Replaces the half-open range [from, to).
    void Replace(std::size_t from, std::size_t to, std::u16string_view s) override {
        cur_.text.replace(from, to - from, s);
    }
    void EndParagraph(const ParagraphFormatTwips& format, RunSpans& runs,
                      std::span<const CharFormat> formats) override {
        cur_.format = format;
        std::size_t start = 0;
        // Each span's format is an index into formats, and starts accumulate from 0. Neighbouring
        // spans with equal formats merge; for example, spans (3, A), (2, A), (4, B) give runs {0,
        // 5, A} and {5, 4, B}.
        for (const RunSpan& r : runs) {
            const CharFormat& f = formats[r.format];
            if (!cur_.runs.empty() && cur_.runs.back().format == f)
                cur_.runs.back().length += r.length;
            else
                cur_.runs.push_back(Run{start, r.length, f});
            start += r.length;
        }
        out_.push_back(std::move(cur_));
        cur_ = Paragraph{};
    }
    // Builds its own paragraph and leaves cur_, the open text paragraph, untouched.
    void PictureParagraph(const ParagraphFormatTwips& format,
                          std::unique_ptr<Picture> picture) override {
        Paragraph p;
        p.text.assign(1, kObjectReplacement);
        p.format = format;
        p.picture = std::move(picture);
        out_.push_back(std::move(p));
    }

private:
    std::vector<Paragraph>& out_;
    Paragraph cur_;
};

} // namespace

bool LooksLikeRtf(std::string_view bytes) {
    std::size_t i = 0;
    while (i < bytes.size() &&
           (bytes[i] == ' ' || bytes[i] == '\t' || bytes[i] == '\r' || bytes[i] == '\n'))
        ++i;
    const std::string_view rest = bytes.substr(i);
    return rest.starts_with("{\\rtf") || rest.starts_with("{\\urtf");
}

std::optional<DocumentInfo> ReadInto(std::string_view bytes, CodePageDecoder& decoder,
                                     ParagraphSink& sink, const Limits& limits) {
    if (!LooksLikeRtf(bytes))
        return std::nullopt;
    // Zero limits are raised to 1. At a depth of 0, PushGroup would count even the root group as
    // overflow, and nothing would be read.
    Limits l = limits;
    l.maxGroupDepth = std::max<std::size_t>(l.maxGroupDepth, 1);
    l.maxParagraphs = std::max<std::size_t>(l.maxParagraphs, 1);
    return Reader(bytes, decoder, sink, l).ReadAll();
}

std::optional<Document> Read(std::string_view bytes, CodePageDecoder& decoder,
                             const Limits& limits) {
    Document doc;
    ModelSink sink(doc.paragraphs);
    std::optional<DocumentInfo> info = ReadInto(bytes, decoder, sink, limits);
    if (!info)
        return std::nullopt;
    // This assigns only the DocumentInfo part, so the paragraphs the sink filled stay.
    static_cast<DocumentInfo&>(doc) = std::move(*info);
    return doc;
}

} // namespace lirabo::rtf
