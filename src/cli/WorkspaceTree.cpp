/*
 * Renders projects as indented text. workspaceTree hands one TreeWriter to writeProject for each
 * project in turn, which writes the project's own lines and passes each api to writeApi; the lines
 * collect in the writer's string stream until the end. Depth travels down as an argument and is
 * not held in the writer. Text from the model goes through oneLine first, so that one call to line
 * gives one output line.
 */
#include "WorkspaceTree.h"

#include <sstream>
#include <string_view>

#include "util/Format.h"

namespace vantor::cli {

namespace {

// Names and values come from users and responses; a line break in one must not break the tree.
std::string oneLine(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += c;
        }
    }
    return out;
}

class TreeWriter final {
public:
    void line(int depth, std::string_view text)
    {
        m_out << std::string(static_cast<std::size_t>(depth) * 2, ' ') << text << '\n';
    }
    // A section header, or the header and "(none)" on one line when it has no entries.
    bool section(int depth, std::string_view title, bool empty)
    {
        // The result tells the caller whether there are entries to write, so it can serve directly
        // as the caller's condition.
        line(depth, empty ? std::string(title) + ": (none)" : std::string(title) + ":");
        return !empty;
    }
    std::string text() const { return m_out.str(); }

private:
    std::ostringstream m_out;
};

std::string paramText(const QEParam& param)
{
    // A file parameter sends the file, so its path is what matters; "@" as in curl's -F.
    if (param.paramType() == "File")
        return oneLine(param.paramKey()) + "=@" + oneLine(param.filename());
    return oneLine(param.paramKey()) + "=" + oneLine(param.paramValue());
}

std::string marked(bool selected, std::string_view text)
{
    // The unselected form is two blanks, as wide as the mark, so that names line up either way.
    return (selected ? "* " : "  ") + std::string(text);
}

void writeParams(TreeWriter& w, int depth, std::string_view title, const ParamList& params)
{
    if (w.section(depth, title, params.empty()))
        for (const auto& p : params)
            w.line(depth + 1, paramText(*p));
}

void writeApi(TreeWriter& w, int depth, const QEApi& api)
{
    w.line(depth, oneLine(api.name()));
    const int d = depth + 1;
    // The url can be absent, so it is tested before it is dereferenced; an absent and an empty one
    // print the same.
    w.line(d, "url: " + (api.url() && !api.url()->empty() ? oneLine(*api.url()) : std::string("(none)")));
    if (auto request = api.requestUrlString())
        w.line(d, "request: " + oneLine(*request));

    if (w.section(d, "parameter groups", api.paramGroups().empty())) {
        for (const auto& group : api.paramGroups()) {
            // Selection compares the groups themselves, not their names. With d at 3 this line is
            // indented 8 spaces and the mark takes 2 more, so the name starts after 10. The
            // parameters at d + 3 start after 12, one level inside the name.
            w.line(d + 1, marked(group == api.selectedParamGroup(), oneLine(group->name())));
            for (const auto& p : group->getParams())
                w.line(d + 3, "GET " + paramText(*p));
            for (const auto& p : group->postDatas())
                w.line(d + 3, "POST " + paramText(*p));
        }
    }
    if (w.section(d, "headers", api.apiHeaders().empty()))
        for (const auto& h : api.apiHeaders())
            w.line(d + 1, oneLine(h->headerKey()) + ": " + oneLine(h->headerValue()));
    if (w.section(d, "results", api.results().empty())) {
        for (const auto& r : api.results()) {
            // Builds for example "login: 200, 15 bytes". An empty status gives "no response"
            // instead, and the process text goes before the size only when it is set and not
            // empty.
            std::string text = oneLine(r->name()) + ": ";
            text += r->responseStatus().empty() ? std::string("no response") : oneLine(r->responseStatus());
            if (r->processString() && !r->processString()->empty())
                text += ", " + oneLine(*r->processString());
            text += format(", %ld bytes", r->responseJsonString().size());
            w.line(d + 1, marked(r == api.selectedResult(), text));
        }
    }
}

std::string propertyText(const QEProperty& property)
{
    std::string text = oneLine(property.name()) + ": " + oneLine(property.fieldType().str());
    const std::string& type = property.fieldType().str();
    // The bean name is shown only for these two types, so an Object property owner with bean name
    // User prints as "owner: Object (User)".
    if ((type == "Object" || type == "Array") && !property.beanName().str().empty())
        text += " (" + oneLine(property.beanName().str()) + ")";
    return text;
}

void writeProject(TreeWriter& w, const QEProject& project)
{
    w.line(0, "Project " + oneLine(project.name()));
    w.line(1, "base URL: " + (project.baseUrl().empty() ? std::string("(none)") : oneLine(project.baseUrl())));
    writeParams(w, 1, "common GET parameters", project.commonGetParams());
    writeParams(w, 1, "common POST data", project.commonPostDatas());

    // Apis, like the beans below, are all written at one depth from the allChildren list, so the
    // tree has no line for a folder.
    const auto& apis = project.apis()->allChildren();
    if (w.section(1, "Apis", apis.empty()))
        for (const auto& api : apis)
            writeApi(w, 2, *api);

    const auto& beans = project.beans()->allChildren();
    if (w.section(1, "Beans", beans.empty())) {
        for (const auto& bean : beans) {
            w.line(2, format("%@ (class %@)", oneLine(bean->name()), oneLine(bean->beanName())));
            for (const auto& p : bean->properties())
                w.line(3, propertyText(*p));
        }
    }

    const auto& table = project.mapping().beanMapping();
    if (w.section(1, "mapping", table.empty()))
        for (const auto& [key, beanName] : table)
            w.line(2, oneLine(key) + " -> " + oneLine(beanName));
}

}  // namespace

// An empty project list gives an empty string, since each line comes from writeProject or its
// helpers.
std::string workspaceTree(const ProjectList& projects)
{
    TreeWriter w;
    for (const auto& project : projects)
        writeProject(w, *project);
    return w.text();
}

}  // namespace vantor::cli
