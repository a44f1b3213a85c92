#include "network/ApiRequest.h"

#include <strings.h>

#include "model/QEApi.h"
#include "model/QEProject.h"
#include "network/http/HttpClient.h"

namespace vantor {

namespace {

void addParam(HttpRequest& request, const QEParam& param)
{
    if (param.paramType() == "File")
        request.addFile(param.paramKey(), param.filename());
    else
        request.addValue(param.paramKey(), param.paramValue());
}

bool sameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace

ApiRequest buildApiRequest(const QEApi& api, const ApiAddressEdits& edits)
{
    ApiRequest out;
    out.address = api.requestUrlString(edits.url ? edits.url : api.url(), edits.path.value_or(api.path()));
    HttpRequest& request = out.request;
    request.setUrl(out.address.value_or(std::string()));

    // The method follows from the group's POST data alone: without any, a GET goes out and the
    // project's common POST data stay home.
    const auto& group = api.selectedParamGroup();
    const QEProject* project = api.project();
    if (group && !group->postDatas().empty()) {
        request.setMethod(HttpRequest::Method::Post);
        for (const auto& param : group->postDatas())
            addParam(request, *param);
        if (project) {
            for (const auto& common : project->commonPostDatas())
                if (!QEParam::listHasKey(group->postDatas(), common->paramKey()))
                    addParam(request, *common);
        }
    } else {
        request.setMethod(HttpRequest::Method::Get);
        out.commonPostDatasLeftOut = project && !project->commonPostDatas().empty();
    }

    const bool isPost = request.method() == HttpRequest::Method::Post;
    for (const auto& h : api.apiHeaders()) {
        const std::string& name = h->headerKey();
        const std::string& value = h->headerValue();
        if (name.empty() || value.empty()) {
            out.leftOutHeaders.push_back({name, value, "no name or no value"});
            continue;
        }
        if (!HttpClient::isValidHeader(name, value)) {
            out.leftOutHeaders.push_back({name, value, "not a valid header"});
            continue;
        }
        // A form says what it is itself; a Content-Type of the Api would contradict the body.
        if (isPost && sameName(name, "Content-Type")) {
            out.leftOutHeaders.push_back({name, value, "the form body sets its own Content-Type"});
            continue;
        }
        // A second value for a name replaces the first, in the first one's place.
        for (const auto& [setName, setValue] : request.headers())
            if (sameName(setName, name))
                out.leftOutHeaders.push_back({setName, setValue, "replaced by a later header of the same name"});
        request.setHeader(name, value);
    }
    return out;
}

}  // namespace vantor
