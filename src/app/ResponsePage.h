#pragma once

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "TextDisplay.h"
#include "util/RichText.h"
#include "util/SharedText.h"

namespace vantor {

// What the response page is made from: one result's body and headers, held by value, so that
// a large body can be made ready on a worker thread while the result lives on.
struct ResponseSource {
    SharedText body;
    std::string headers;
    // Whether the body is a JSON text, when the result knows already; else it is found out
    // while the page is made.
    std::optional<bool> bodyIsJson;
    // JSON is laid out with indents (the body itself stays as stored); false: as it came.
    bool pretty = true;
};

// The response page of one result: the text under its headings, the same ready for the text
// view, and the bytes of an image body (shown as the picture after the line "[An image: ...]").
struct ResponsePage {
    RichText text;
    std::shared_ptr<const DisplayText> display;
    std::string image;
    // The body is a JSON text, which can be shown laid out or as it came.
    bool json = false;
    // The body shows laid out.
    bool pretty = false;
};

// Makes the page. At most `limit` bytes of the body's text are shown (laid out or raw), and no
// more work is done than that takes apart from telling whether the body is JSON; the rest is
// named by its size. A page made while `cancel` turned true is of no use.
ResponsePage makeResponsePage(const ResponseSource& source, std::size_t limit,
                              const std::atomic<bool>* cancel = nullptr);

// The page while a large body is made ready elsewhere: the headings, a line naming the size.
ResponsePage responsePagePlaceholder(const ResponseSource& source);

}  // namespace vantor
