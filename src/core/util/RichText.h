#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantor {

// A colour of the request log; components are 0-255.
struct RgbColor {
    int red = 0;
    int green = 0;
    int blue = 0;

    friend bool operator==(const RgbColor&, const RgbColor&) = default;
};

// One stretch of text with the same look. No colour means the view's default text colour.
struct TextRun {
    std::string text;      // UTF-8
    double fontSize = 12;  // points
    bool bold = false;
    std::optional<RgbColor> color;

    friend bool operator==(const TextRun&, const TextRun&) = default;

    bool sameAttributes(const TextRun& other) const
    {
        return fontSize == other.fontSize && bold == other.bold && color == other.color;
    }
};

// The styled text of the request log: an append-only sequence of runs. It is stored in the
// workspace as RTF, so it has to survive toRtf/fromRtf unchanged.
class RichText final {
public:
    // Adds a run; a run with the same attributes as the last one is merged into it, and a run
    // without text is dropped, so two texts that look the same compare equal.
    void append(TextRun run);
    void append(const RichText& other);

    const std::vector<TextRun>& runs() const { return m_runs; }
    bool empty() const { return m_runs.empty(); }
    std::string plainText() const;
    void clear() { m_runs.clear(); }

    // An RTF 1 document of the runs (see RtfCodec.h for what is written). Sizes are written in
    // half points, so a size between two half points is rounded to the nearer one.
    std::string toRtf() const;
    // Reads the subset of RTF this text uses, also from other programs; input that cannot be
    // read gives an empty text.
    static RichText fromRtf(std::string_view rtf);

    friend bool operator==(const RichText&, const RichText&) = default;

private:
    std::vector<TextRun> m_runs;
};

}  // namespace vantor
