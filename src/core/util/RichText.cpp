/*
 * Keeps styled text as a list of runs in which neighbours differ in attributes, and leaves the
 * conversion to and from RTF to the codec.
 */
#include "util/RichText.h"

#include "util/RtfCodec.h"

namespace vantor {

void RichText::append(TextRun run)
{
    if (run.text.empty())
        return;
    if (!m_runs.empty() && m_runs.back().sameAttributes(run)) {
        m_runs.back().text += run.text;
        return;
    }
    m_runs.push_back(std::move(run));
}

void RichText::append(const RichText& other)
{
    if (&other == this) {
        // Appending to itself would grow the vector being iterated and invalidate its iterators,
        // so a copy is walked; a single run "a" becomes one run "aa".
        const std::vector<TextRun> copy = m_runs;
        for (const TextRun& run : copy)
            append(run);
        return;
    }
    for (const TextRun& run : other.m_runs)
        append(run);
}

std::string RichText::plainText() const
{
    std::string out;
    for (const TextRun& run : m_runs)
        out += run.text;
    return out;
}

std::string RichText::toRtf() const
{
    return writeRtf(*this);
}

RichText RichText::fromRtf(std::string_view rtf)
{
    std::optional<RichText> text = readRtf(rtf);
    return text ? std::move(*text) : RichText();
}

}  // namespace vantor
