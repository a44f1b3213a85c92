/*
 * Renders the request that buildApiRequest describes as coloured text runs. The text is appended
 * strictly from top to bottom: address, refusal, method, notes, authentication, then either the
 * raw body or the POST data. A missing address ends it after a single red line, while a refusal is
 * only shown and the rest still follows.
 */
#include "RequestPreview.h"

#include <algorithm>
#include <map>

#include "util/Format.h"
#include "util/OldStylePlist.h"

namespace vantor {

namespace {

// The standard named colours.
constexpr RgbColor kBlue{0, 0, 255};
constexpr RgbColor kBlack{0, 0, 0};
constexpr RgbColor kGreen{0, 128, 0};
constexpr RgbColor kRed{255, 0, 0};
constexpr RgbColor kGray{128, 128, 128};

void add(RichText& text, const std::string& s, RgbColor color, bool bold)
{
    text.append(TextRun{s, 12, bold, color});
}

}  // namespace

RichText requestPreview(const QEApi& api, const ApiAddressEdits& edits)
{
    RichText text;
    const ApiRequest built = buildApiRequest(api, edits);
    if (!built.address) {
        add(text, "Please specify url first.", kRed, true);
        return text;
    }
    const HttpRequest& request = built.request;
    const bool sendsForm = request.sendsForm();
    const bool sendsRaw = request.hasRawBody();
    // The headers end every preview: those sent (secrets masked), then those left out and why.
    auto addHeaders = [&] {
        add(text, "\n\nHeaders:\n", kBlack, true);
        for (const auto& [name, value] : request.headers())
            add(text, format("%@: %@\n", name, maskSecrets(value, built.secretTexts)), kBlack, false);
        for (const auto& left : built.leftOutHeaders)
            add(text, format("%@: %@ (not sent: %@)\n", left.name, left.value, left.reason), kGray, false);
    };

    // The address goes through the same masking as the sent header values, since a secret can
    // stand in it too.
    add(text, maskSecrets(*built.address, built.secretTexts), kBlue, true);
    if (built.refusal)
        add(text, "\n\n" + *built.refusal, kRed, true);
    add(text, "\n\nMethod: ", kBlack, true);
    const std::string method(HttpRequest::methodName(request.method()));
    if (sendsForm)
        add(text,
            format("%@, %@", method,
                   request.isMultipart() ? "multipart/form-data" : "application/x-www-form-urlencoded"),
            kBlack, false);
    else if (sendsRaw)
        add(text,
            format(
                "%@, %@", method,
                request.rawBodyContentType().empty() ? std::string("no content type") : request.rawBodyContentType()),
            kBlack, false);
    else
        add(text, method, kBlack, false);
    for (const auto& note : built.notes)
        add(text, "\n" + note, kGray, false);
    if (!built.authDescription.empty()) {
        add(text, "\n\nAuthentication: ", kBlack, true);
        add(text, built.authDescription, kBlack, false);
    }

    if (sendsRaw) {
        // A long body is cut: the preview is for a look, the run sends all of it.
        constexpr std::size_t kShown = 4000;
        const std::string_view body = request.rawBody().view();
        std::size_t cut = std::min(body.size(), kShown);
        // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut steps back to a
        // character's first byte. With a three-byte character at offsets 3999 to 4001, the cut
        // moves from 4000 to 3999 and the character is left out whole. When the body fits, cut
        // equals its size and body[cut] is not read.
        while (cut < body.size() && cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80)
            --cut;
        add(text, "\n\nBody:\n", kBlack, true);
        add(text, std::string(body.substr(0, cut)), kGreen, false);
        if (cut < body.size())
            add(text, format("\n... (%ld bytes in all)", static_cast<long>(body.size())), kGray, false);
        addHeaders();
        return text;
    }

    add(text, "\n\nPost datas:\n", kBlack, true);
    // The map sorts the entries by key and holds one for each key: a repeated form key shows its
    // last value, and a file replaces a form value of the same key.
    std::map<std::string, std::string> shown;
    for (const auto& [key, value] : request.formValues())
        shown[key] = value;
    for (const auto& file : request.formFiles())
        shown[file.key] = "File binary data";
    add(text, oldStylePlistDictionary(shown), kGreen, true);
    if (built.commonPostDatasLeftOut)
        add(text, "\nThe project's common POST data go out only with a group that has POST data.", kGray, false);

    addHeaders();
    return text;
}

}  // namespace vantor
