/*
 * Turns one stored result into the page a view can show: a heading, the body or a bracketed line
 * standing in for it, then the headers. The media type and the bytes together pick the body's
 * form, and JSON is laid out when the source asks for it. The styled text is built first and
 * converted to display lines last. The placeholder follows the same frame but takes just the
 * body's size, so it costs little however large the body is.
 */
#include "ResponsePage.h"

#include <string_view>
#include <utility>

#include "json/JsonReader.h"
#include "json/JsonWriter.h"
#include "util/BodyKind.h"
#include "util/Format.h"

namespace vantor {

namespace {

constexpr RgbColor kBlack{0, 0, 0};
constexpr RgbColor kBlue{0, 0, 255};
constexpr RgbColor kDarkGrey{85, 85, 85};
constexpr double kHeadingSize = 17;
constexpr double kTextSize = 13;

void appendHeading(RichText& text, std::string heading)
{
    text.append(TextRun{std::move(heading), kHeadingSize, true, kBlack});
}

// The headers' part of the page, after the body.
void appendHeaders(RichText& text, const ResponseSource& source)
{
    appendHeading(text, "\n\nResponse Headers:\n\n");
    text.append(TextRun{source.headers, kTextSize, false, kDarkGrey});
}

}  // namespace

// `limit` bounds the Text case alone, and `json` and `pretty` stay false in the others. On
// cancellation `display` stays null, so a caller must check its flag before using the page.
ResponsePage makeResponsePage(const ResponseSource& source, std::size_t limit, const std::atomic<bool>* cancel)
{
    ResponsePage page;
    const std::string_view body = source.body.view();
    appendHeading(page.text, "\nResponse Body:\n\n");
    const std::string type = mediaTypeOf(headerValueInText(source.headers, "Content-Type"));
    const std::string typeText = type.empty() ? std::string("no content type") : type;
    std::string text;
    switch (bodyKind(type, body)) {
        case BodyKind::Image:
            // The client read a body without a charset byte for byte; those bytes are the
            // picture.
            page.image = latin1Bytes(body).value_or(std::string(body));
            // The size is that of the converted picture, since the stored body can be longer: a
            // byte 0xFF takes two bytes there as UTF-8.
            text = format("[An image: %@, %@]\n", typeText, byteSizeText(page.image.size()));
            break;
        case BodyKind::Binary:
            text = format("[Not text: %@, %@. It is not shown here.]", typeText, byteSizeText(body.size()));
            break;
        case BodyKind::Empty:
            text = "[Empty]";
            break;
        case BodyKind::Text: {
            // The negation tests whether the optional is empty, not whether it holds false. A
            // known answer of either kind therefore skips the scan of the whole body.
            page.json = source.bodyIsJson.value_or(false) ||
                        (!source.bodyIsJson && isJsonDocument(body, body.size() + source.body.readPadding()));
            page.pretty = page.json && source.pretty;
            bool whole = true;
            if (page.pretty) {
                // Laid out as far as it is shown: the start of a body of any size comes at once.
                PrettyJsonStart pretty = prettyJsonText(body, limit, cancel);
                text = std::move(pretty.text);
                // Indents change the length, so comparing sizes, as the raw branch does, would not
                // tell whether the layout reached the end.
                whole = pretty.complete;
            } else {
                text = std::string(utf8Prefix(body, limit));
                whole = text.size() == body.size();
            }
            // Laid-out text has no matching byte count in the body, so this note gives the total
            // alone. The raw one gives both: 2500000 bytes cut at 100000 read "2.5 MB" and "100.0
            // KB".
            if (!whole && page.pretty)
                text += format("\n\n[The response is %@; its start is shown here. The mapping page shows all of it.]",
                               byteSizeText(body.size()));
            else if (!whole)
                text +=
                    format("\n\n[The response is %@; the first %@ are shown here. The mapping page shows all of it.]",
                           byteSizeText(body.size()), byteSizeText(text.size()));
            break;
        }
    }
    if (cancel && cancel->load(std::memory_order_relaxed))
        return page;
    page.text.append(TextRun{std::move(text), kTextSize, false, kBlue});
    appendHeaders(page.text, source);
    // Converted after the headers are in, because the display text is a copy that later appends to
    // `text` would not reach.
    page.display = DisplayText::fromRichText(page.text);
    return page;
}

ResponsePage responsePagePlaceholder(const ResponseSource& source)
{
    ResponsePage page;
    appendHeading(page.text, "\nResponse Body:\n\n");
    page.text.append(TextRun{format("[Getting %@ ready to show...]", byteSizeText(source.body.view().size())),
                             kTextSize, false, kDarkGrey});
    appendHeaders(page.text, source);
    page.display = DisplayText::fromRichText(page.text);
    return page;
}

}  // namespace vantor
