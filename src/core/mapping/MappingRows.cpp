/*
 * Turns paired JSON and bean field trees into mapping rows, and renders them as two-column text or
 * as a JSON array. There are two routes: one walks FieldRef lists recursively into a vector of
 * rows, the other visits a FieldTrees snapshot through forEachMappingRow and keeps no row. Both
 * text renderers build their lines with the same append helpers and finishLine, so a change to the
 * layout reaches both. The text needs the width of the widest left column before its first line
 * can be written, whereas the JSON goes out in a single pass.
 */
#include "mapping/MappingRows.h"

#include <algorithm>

#include "model/QEField.h"

namespace vantor {

namespace {

// Pushes the row before its children, which gives the pre-order that display relies on. Either
// side may be empty, and its whole subtree then stays empty on that side.
void walk(const FieldRef& json, const FieldRef& bean, int depth, std::vector<MappingRow>& rows)
{
    rows.push_back(MappingRow{depth, json, bean});
    // The longer side decides the count: 3 JSON children against 1 bean child give 3 rows. The
    // shorter side is then asked for children past its own count, so this counts on child(i)
    // giving an empty FieldRef there.
    const std::size_t count = std::max(json ? json.childCount() : 0, bean ? bean.childCount() : 0);
    for (std::size_t i = 0; i < count; ++i)
        walk(json ? json.child(i) : FieldRef(), bean ? bean.child(i) : FieldRef(), depth + 1, rows);
}

// Values are shown on one line and cut short: a row is for reading, not for the whole body.
void appendShortValue(std::string& out, std::string_view value)
{
    std::size_t taken = 0;
    for (char c : value) {
        // Tested before appending, so a value of exactly 40 bytes stays whole, while one of 41
        // becomes 40 bytes plus the dots, 43 in all.
        if (taken >= 40) {
            out += "...";
            break;
        }
        // One byte replaces one byte, so a line break inside a value can't split the row.
        out.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
        ++taken;
    }
}

// The left column of a row: indent, then name, type and value of the JSON field.
void appendLeft(std::string& out, int depth, std::string_view name, std::string_view type, std::string_view value)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out.append(name);
    out += "  ";
    out.append(type);
    // An empty value adds no separator either, which keeps it from widening the column by two
    // spaces.
    if (!value.empty()) {
        out += "  ";
        appendShortValue(out, value);
    }
}

void appendRight(std::string& out, int depth, std::string_view name, std::string_view type, std::int64_t status)
{
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    out.append(name);
    out += "  ";
    out.append(type);
    out += "  ";
    out += linkStatusText(status);
}

void finishLine(std::string& line, std::string& out)
{
    // Strips the padding left behind by empty trailing cells; a row without a bean field ends at
    // the bar.
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    out += line;
    out += "\n";
}

// Text of a field read by appending into scratch buffers.
struct RowTexts {
    std::string name, value, key;
    void read(const FieldTrees& t, FieldRow row, FieldSide side, bool withValue)
    {
        // The trees' calls append, so leftovers of the previous row must go first. Clearing value
        // even when withValue is false keeps a JSON value from showing up on the bean side.
        name.clear();
        value.clear();
        key.clear();
        t.appendName(row, side, name);
        if (withValue)
            t.appendValue(row, side, value);
        t.appendMappingKey(row, side, key);
    }
};

// Lets the JSON writer target a stream. It keeps only a reference, so the stream must outlive it,
// and a failed stream is reported through the result of write.
class OstreamSink final : public JsonSink {
public:
    explicit OstreamSink(std::ostream& out) : m_out(out) {}
    bool write(const char* data, std::size_t size) override
    {
        m_out.write(data, static_cast<std::streamsize>(size));
        return m_out.good();
    }

private:
    std::ostream& m_out;
};

}  // namespace

std::vector<MappingRow> mappingRows(const FieldRefList& jsonFields, const FieldRefList& beanFields)
{
    std::vector<MappingRow> rows;
    // Top-level lists of unequal length are paired by index too, with empty fields filling the
    // shorter one.
    const std::size_t count = std::max(jsonFields.size(), beanFields.size());
    for (std::size_t i = 0; i < count; ++i)
        walk(i < jsonFields.size() ? jsonFields[i] : FieldRef(), i < beanFields.size() ? beanFields[i] : FieldRef(), 0,
             rows);
    return rows;
}

std::string linkStatusText(std::int64_t status)
{
    switch (status) {
        case QEField::kLinked:
            return "OK";
        case QEField::kFailed:
            return "Fail";
        // Any status other than the two above lands here, not just 0.
        default:
            return "Undefined";
    }
}

std::string renderMappingRows(const std::vector<MappingRow>& rows)
{
    std::vector<std::string> left;
    std::size_t width = 0;
    for (const auto& row : rows) {
        std::string text;
        if (row.json)
            appendLeft(text, row.depth, row.json.fieldName().view(), row.json.fieldType().view(),
                       row.json.fieldValue().view());
        else
            text.append(static_cast<std::size_t>(row.depth) * 2, ' ');
        // Measured in bytes with the indent included: left texts of 9 and 16 bytes give a width of
        // 16, and the first is padded with 7 spaces.
        width = std::max(width, text.size());
        left.push_back(std::move(text));
    }
    std::string out;
    std::string line;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        line = left[i];
        line.append(width - left[i].size(), ' ');
        line += "  |  ";
        if (row.bean)
            appendRight(line, row.depth, row.bean.fieldName().view(), row.bean.fieldType().view(),
                        row.bean.linkStatus());
        finishLine(line, out);
    }
    return out;
}

void renderMappingRows(const FieldTrees& trees, std::ostream& out)
{
    // Two passes: the width of the left column first, then the lines, so no row is held.
    RowTexts texts;
    std::string left;
    // Both passes must build the left text here: if the second produced a longer one than was
    // measured, the unsigned width - left.size() would wrap around.
    auto leftOf = [&](FieldRow row, int depth) {
        left.clear();
        if (trees.hasField(row, FieldSide::Json)) {
            texts.read(trees, row, FieldSide::Json, true);
            appendLeft(left, depth, texts.name, trees.fieldType(row, FieldSide::Json), texts.value);
        } else {
            left.append(static_cast<std::size_t>(depth) * 2, ' ');
        }
    };
    std::size_t width = 0;
    forEachMappingRow(trees, [&](FieldRow row, int depth) {
        leftOf(row, depth);
        width = std::max(width, left.size());
    });
    std::string buffer, line;
    forEachMappingRow(trees, [&](FieldRow row, int depth) {
        leftOf(row, depth);
        line = left;
        line.append(width - left.size(), ' ');
        line += "  |  ";
        if (trees.hasField(row, FieldSide::Bean)) {
            texts.read(trees, row, FieldSide::Bean, false);
            appendRight(line, depth, texts.name, trees.fieldType(row, FieldSide::Bean),
                        trees.linkStatus(row, FieldSide::Bean));
        }
        finishLine(line, buffer);
        // Output is gathered into blocks of about 64 KiB to spare the stream a call per line; the
        // remainder is written after the walk.
        if (buffer.size() >= 64 * 1024) {
            out << buffer;
            buffer.clear();
        }
    });
    out << buffer;
}

bool writeMappingRowsJson(const FieldTrees& trees, JsonSink& sink)
{
    PrettyJsonWriter w(sink);
    RowTexts texts;
    std::string number;
    w.beginArray();
    forEachMappingRow(trees, [&](FieldRow row, int depth) {
        w.beginObject();
        w.key("depth");
        w.number(std::to_string(depth));
        w.key("json");
        if (trees.hasField(row, FieldSide::Json)) {
            // The scratch texts are shared by both sides, so the JSON object must be fully written
            // before the bean read overwrites them.
            texts.read(trees, row, FieldSide::Json, true);
            w.beginObject();
            w.key("name");
            w.string(texts.name);
            w.key("type");
            w.string(trees.fieldType(row, FieldSide::Json));
            w.key("value");
            // Unlike the text form, the value goes out uncut and with its line breaks.
            w.string(texts.value);
            w.key("key");
            w.string(texts.key);
            w.endObject();
        } else {
            w.null();
        }
        w.key("bean");
        if (trees.hasField(row, FieldSide::Bean)) {
            texts.read(trees, row, FieldSide::Bean, false);
            w.beginObject();
            w.key("name");
            w.string(texts.name);
            w.key("type");
            w.string(trees.fieldType(row, FieldSide::Bean));
            w.key("status");
            // Written as the raw number, not as the word from linkStatusText.
            number = std::to_string(trees.linkStatus(row, FieldSide::Bean));
            w.number(number);
            w.key("key");
            w.string(texts.key);
            w.endObject();
        } else {
            w.null();
        }
        w.endObject();
    });
    w.endArray();
    return w.finish();
}

bool writeMappingRowsJson(const FieldTrees& trees, std::ostream& out)
{
    OstreamSink sink(out);
    return writeMappingRowsJson(trees, sink);
}

}  // namespace vantor
