#include "RequestPreview.h"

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
    const bool isPost = request.method() == HttpRequest::Method::Post;

    add(text, *built.address, kBlue, true);
    add(text, "\n\nMethod: ", kBlack, true);
    if (!isPost)
        add(text, "GET", kBlack, false);
    else
        add(text,
            format("POST, %@", request.isMultipart() ? "multipart/form-data" : "application/x-www-form-urlencoded"),
            kBlack, false);

    add(text, "\n\nPost datas:\n", kBlack, true);
    std::map<std::string, std::string> shown;
    for (const auto& [key, value] : request.formValues())
        shown[key] = value;
    for (const auto& file : request.formFiles())
        shown[file.key] = "File binary data";
    add(text, oldStylePlistDictionary(shown), kGreen, true);
    if (built.commonPostDatasLeftOut)
        add(text, "\nThe project's common POST data go out only with a group that has POST data.", kGray, false);

    add(text, "\n\nHeaders:\n", kBlack, true);
    for (const auto& [name, value] : request.headers())
        add(text, format("%@: %@\n", name, value), kBlack, false);
    for (const auto& left : built.leftOutHeaders)
        add(text, format("%@: %@ (not sent: %@)\n", left.name, left.value, left.reason), kGray, false);
    return text;
}

}  // namespace vantor
