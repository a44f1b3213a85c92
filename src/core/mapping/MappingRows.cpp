#include "mapping/MappingRows.h"

#include <algorithm>

namespace vantor {

namespace {

void walk(const std::shared_ptr<QEField>& json, const std::shared_ptr<QEField>& bean, int depth,
          std::vector<MappingRow>& rows)
{
    rows.push_back(MappingRow{depth, json, bean});
    const std::size_t count =
        std::max(json ? json->subFields().size() : 0, bean ? bean->subFields().size() : 0);
    for (std::size_t i = 0; i < count; ++i) {
        std::shared_ptr<QEField> j = json && i < json->subFields().size() ? json->subFields()[i] : nullptr;
        std::shared_ptr<QEField> b = bean && i < bean->subFields().size() ? bean->subFields()[i] : nullptr;
        walk(j, b, depth + 1, rows);
    }
}

std::string cell(const std::string& text, std::size_t width)
{
    std::string out = text;
    if (out.size() < width)
        out.append(width - out.size(), ' ');
    return out;
}

// Values are shown on one line and cut short: a row is for reading, not for the whole body.
std::string shortValue(const std::string& value)
{
    std::string out;
    for (char c : value) {
        if (out.size() >= 40) {
            out += "...";
            break;
        }
        out.push_back(c == '\n' || c == '\r' || c == '\t' ? ' ' : c);
    }
    return out;
}

}  // namespace

std::vector<MappingRow> mappingRows(const FieldList& jsonFields, const FieldList& beanFields)
{
    std::vector<MappingRow> rows;
    const std::size_t count = std::max(jsonFields.size(), beanFields.size());
    for (std::size_t i = 0; i < count; ++i)
        walk(i < jsonFields.size() ? jsonFields[i] : nullptr, i < beanFields.size() ? beanFields[i] : nullptr, 0,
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
    default:
        return "Undefined";
    }
}

std::string renderMappingRows(const std::vector<MappingRow>& rows)
{
    std::vector<std::string> left;
    std::size_t width = 0;
    for (const auto& row : rows) {
        std::string text(static_cast<std::size_t>(row.depth) * 2, ' ');
        if (row.json) {
            text += row.json->fieldName().str() + "  " + row.json->fieldType().str();
            if (!row.json->fieldValue().empty())
                text += "  " + shortValue(row.json->fieldValue());
        }
        width = std::max(width, text.size());
        left.push_back(std::move(text));
    }
    std::string out;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        out += cell(left[i], width) + "  |  ";
        if (row.bean) {
            out += std::string(static_cast<std::size_t>(row.depth) * 2, ' ');
            out += row.bean->fieldName().str() + "  " + row.bean->fieldType().str() + "  " +
                   linkStatusText(row.bean->linkStatus());
        }
        while (!out.empty() && out.back() == ' ')
            out.pop_back();
        out += "\n";
    }
    return out;
}

JsonValue mappingRowsToJson(const std::vector<MappingRow>& rows)
{
    std::vector<JsonValue> out;
    out.reserve(rows.size());
    for (const auto& row : rows) {
        JsonValue r = JsonValue::object();
        r.set("depth", JsonValue::number(row.depth));
        if (row.json) {
            JsonValue j = JsonValue::object();
            j.set("name", row.json->fieldName().str());
            j.set("type", row.json->fieldType().str());
            j.set("value", row.json->fieldValue().str());
            j.set("key", row.json->mappingKey().str());
            r.set("json", std::move(j));
        } else {
            r.set("json", nullptr);
        }
        if (row.bean) {
            JsonValue b = JsonValue::object();
            b.set("name", row.bean->fieldName().str());
            b.set("type", row.bean->fieldType().str());
            b.set("status", JsonValue::number(row.bean->linkStatus()));
            b.set("key", row.bean->mappingKey().str());
            r.set("bean", std::move(b));
        } else {
            r.set("bean", nullptr);
        }
        out.push_back(std::move(r));
    }
    return JsonValue::array(std::move(out));
}

}  // namespace vantor
