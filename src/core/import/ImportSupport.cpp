/*
 * Takes addresses, form bodies and secrets apart for an import and builds one project from them.
 * splitAddress gives either the parts of an address or its whole text, and addApi makes the Api's
 * URL, path and parameters of that. The builder's base URL is shared by the Apis: when it starts
 * empty, the first split address sets it, so the order of the addApi calls matters. finish() comes
 * after the last Api. Beside this, secret() collects values, and environment() turns what was
 * collected into variables.
 */
#include "import/ImportSupport.h"

#include <strings.h>

#include "model/QEParamGroup.h"
#include "model/QEVariable.h"
#include "util/Format.h"
#include "util/Hex.h"
#include "util/Utf8.h"
#include "util/Variables.h"

namespace vantor::importsupport {

// Decodes in one pass, then checks the result as a whole. "a%20b+c" gives "a b c" with plusIsSpace
// and "a b+c" without; a "%" not followed by two hex digits is copied as it is. The flag is only
// ever set to true, so one flag can gather several calls.
std::string percentDecode(std::string_view text, bool plusIsSpace, bool* keptAsWritten)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%' && i + 2 < text.size()) {
            const int hi = hexDigitValue(text[i + 1]);
            const int lo = hexDigitValue(text[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += (plusIsSpace && c == '+') ? ' ' : c;
    }
    // The model holds text: escapes that decode to bytes which are no UTF-8 stay as written.
    if (!isValidUtf8(out)) {
        if (keptAsWritten)
            *keptAsWritten = true;
        return std::string(text);
    }
    return out;
}

// An empty text gives an empty list, while a text that is not plainly a form gives no list at all.
// "a=1&b=x=y" gives a with "1" and b with "x=y", cut at the first "="; "a", "=1" and "a=1&" are
// refused.
std::optional<std::vector<std::pair<std::string, std::string>>> formPairs(std::string_view text)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    if (text.empty())
        return pairs;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find('&', at);
        const std::string_view piece =
            text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const std::size_t eq = piece.find('=');
        if (eq == std::string_view::npos || eq == 0)
            return std::nullopt;
        bool kept = false;
        pairs.emplace_back(percentDecode(piece.substr(0, eq), true, &kept),
                           percentDecode(piece.substr(eq + 1), true, &kept));
        if (kept)
            return std::nullopt;  // not text a form field holds: the body stays as it is
        if (end == std::string_view::npos)
            break;
        at = end + 1;
    }
    return pairs;
}

// The result has one of two shapes: whole carries an address that is not split, otherwise origin,
// host, path and query are filled. whole is decoded from the full address, its fragment included.
SplitAddress splitAddress(std::string_view address)
{
    SplitAddress out;
    std::string_view rest = address;
    const std::size_t fragment = rest.find('#');
    if (fragment != std::string_view::npos && rest.find("${") == std::string_view::npos)
        rest = rest.substr(0, fragment);  // never sent
    std::string_view scheme;
    if (const std::size_t colon = rest.find("://"); colon != std::string_view::npos) {
        scheme = rest.substr(0, colon);
        const bool plain =
            !scheme.empty() &&
            scheme.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789+.-") ==
                std::string_view::npos;
        if (!plain) {
            out.whole = percentDecode(address, false, &out.keptEscapes);
            return out;
        }
        rest.remove_prefix(colon + 3);
    } else if (rest.find("${") != std::string_view::npos || rest.empty()) {
        // Without a scheme, a reference may stand for any part of the address, even the scheme, so
        // no cut is certain.
        out.whole = percentDecode(address, false, &out.keptEscapes);
        return out;
    } else {
        scheme = "http";  // what curl assumes of an address without one
    }
    const std::size_t authorityEnd = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, authorityEnd);
    rest = authorityEnd == std::string_view::npos ? std::string_view() : rest.substr(authorityEnd);
    if (const std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
        out.userInfo = percentDecode(authority.substr(0, at), false, &out.keptEscapes);
        authority.remove_prefix(at + 1);
    }
    if (authority.empty()) {
        out.whole = percentDecode(address, false, &out.keptEscapes);
        return out;
    }
    // "HTTP" and "http" must give one origin, because addApi compares origins as text. The host
    // keeps its case.
    std::string lowerScheme(scheme);
    for (char& c : lowerScheme)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    // Decoded as the path is: the whole address is escaped when it is sent.
    out.origin = lowerScheme + "://" + percentDecode(authority, false, &out.keptEscapes);
    std::string_view host = authority;
    if (host.starts_with("[")) {
        // A bracketed host has colons of its own, so the port is cut off after the bracket and not
        // at the last colon.
        host = host.substr(0, host.find(']') + 1);
    } else if (const std::size_t colon = host.rfind(':'); colon != std::string_view::npos) {
        host = host.substr(0, colon);
    }
    out.host = percentDecode(host, false, &out.keptEscapes);
    const std::size_t question = rest.find('?');
    // The address is escaped again when it is sent: the path is kept unescaped.
    out.path = percentDecode(rest.substr(0, question), false, &out.keptEscapes);
    if (question != std::string_view::npos) {
        std::string_view query = rest.substr(question + 1);
        while (!query.empty()) {
            const std::size_t amp = query.find('&');
            const std::string_view piece = query.substr(0, amp);
            // Empty pieces are dropped, and a piece without "=" gets an empty value: "a=1&&b"
            // gives a with "1" and b with "". A repeated key is kept each time.
            if (!piece.empty()) {
                const std::size_t eq = piece.find('=');
                out.query.emplace_back(percentDecode(piece.substr(0, eq), true, &out.keptEscapes),
                                       eq == std::string_view::npos
                                           ? std::string()
                                           : percentDecode(piece.substr(eq + 1), true, &out.keptEscapes));
            }
            if (amp == std::string_view::npos)
                break;
            query.remove_prefix(amp + 1);
        }
    }
    return out;
}

bool sameHeaderName(std::string_view a, std::string_view b)
{
    // The sizes are compared first, since one length then bounds the read of both views; neither
    // has to end in a null character.
    return a.size() == b.size() && ::strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "/v1/orders/" gives "orders". A path of slashes only falls back to the host, and without a host
// to "Api".
std::string apiNameForPath(std::string_view path, std::string_view host)
{
    while (!path.empty() && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    if (!last.empty())
        return std::string(last);
    if (!host.empty())
        return std::string(host);
    return "Api";
}

ProjectBuilder::ProjectBuilder(std::string name, std::string baseUrl) : m_project(std::make_shared<QEProject>())
{
    m_project->setName(name.empty() ? std::string("Imported") : std::move(name));
    m_project->setBaseUrl(std::move(baseUrl));
}

std::shared_ptr<QEProject> ProjectBuilder::finish()
{
    m_project->apis()->refilterChildren();
    m_project->beans()->refilterChildren();
    return m_project;
}

std::shared_ptr<QEApi> ProjectBuilder::addApi(const std::string& name, const SplitAddress& address)
{
    auto api = std::make_shared<QEApi>();
    api->setName(m_names.claim(name.empty() ? std::string("Api") : name));
    auto& children = m_project->apis()->allChildren();
    api->setRowIndex(static_cast<std::int64_t>(children.size()));
    api->setProject(m_project.get());
    if (!address.whole.empty()) {
        api->setUrl(address.whole);
    } else {
        // The first split address sets an empty base URL and so gets the reference; a later Api on
        // another origin keeps that origin as its URL.
        if (m_project->baseUrl().empty())
            m_project->setBaseUrl(address.origin);
        api->setUrl(address.origin == m_project->baseUrl() ? std::string("${PROJECT_BASEURL}") : address.origin);
        api->setPath(address.path);
    }
    if (!address.query.empty()) {
        QEParamGroup& group = *api->selectedParamGroup();
        UniqueNames names;
        for (const auto& [key, value] : address.query)
            addParam(group, key, value, false, names);
    }
    children.push_back(api);
    return api;
}

void addParam(QEParamGroup& group, const std::string& key, const std::string& value, bool isPost, UniqueNames& names)
{
    auto param = QEParam::makeUnnamed(isPost);
    // The name is made unique, the key is not. This holds across a group only while its calls
    // share one set of names.
    param->setName(names.claim(key.empty() ? std::string("Param") : key));
    // Keys may repeat ("id=1&id=2"): the group keeps each, as the address sends it.
    param->setParamKey(key);
    param->setParamValue(value);
    param->setParentGroup(&group);
    group.appendParam(param, isPost);
}

void addHeader(QEApi& api, std::string name, std::string value)
{
    auto header = std::make_shared<QEApiHeader>();
    // The name is copied here before the next call moves it away, so these two calls must stay in
    // this order.
    header->setName(name);
    header->setHeaderKey(std::move(name));
    header->setHeaderValue(std::move(value));
    api.insertApiHeaders({header});
}

// Gives back a reference in place of the literal, which stays in the maps here. A text seen before
// gets the variable it already has, whatever the default name is now. With TOKEN taken, a new text
// becomes TOKEN_1, the next one TOKEN_2.
std::string ImportedVariables::secret(const std::string& text, std::string_view defaultName)
{
    std::string name;
    if (isVariableReference(text, &name)) {
        m_secrets.insert(name);
        return text;
    }
    if (auto known = m_literalNames.find(text); known != m_literalNames.end())
        return "${" + known->second + "}";
    name = std::string(defaultName);
    for (int n = 1; m_values.count(name) || m_announced.count(name); ++n)
        name = format("%@_%d", defaultName, n);
    m_values[name] = text;
    m_literalNames[text] = name;
    m_secrets.insert(name);
    return "${" + name + "}";
}

// With HOST and TOKEN used, neither having a value and only TOKEN secret, the environment holds an
// empty TOKEN, and leftOut gets a line that starts "HOST, TOKEN have no value yet". An announced
// name counts as secret but is not brought in by that alone.
std::shared_ptr<QEEnvironment> ImportedVariables::environment(std::vector<std::string>& leftOut) const
{
    std::set<std::string> names = m_used;
    names.insert(m_secrets.begin(), m_secrets.end());
    for (const auto& [name, value] : m_values)
        names.insert(name);
    // A secret without a value is defined, to be set where the run takes it from; another
    // variable without one is not: a run refuses its use rather than send it empty.
    auto environment = std::make_shared<QEEnvironment>();
    environment->setName("Imported");
    std::vector<std::string> unset;
    for (const auto& name : names) {
        const bool secret = m_secrets.count(name) || m_announced.count(name);
        auto value = m_values.find(name);
        if (value == m_values.end())
            unset.push_back(name);
        if (secret || value != m_values.end())
            environment->appendVariable(
                QEVariable::make(name, value == m_values.end() ? std::string() : value->second, secret));
    }
    if (!unset.empty()) {
        std::string list;
        for (const auto& name : unset)
            list += (list.empty() ? "" : ", ") + name;
        leftOut.push_back(format(unset.size() == 1 ? "%@ has no value yet: give it to the run or define it in an "
                                                     "environment."
                                                   : "%@ have no value yet: give them to the run or define them in "
                                                     "an environment.",
                                 list));
    }
    // Null when no variable was defined; leftOut may have gained its line all the same.
    return environment->variables().empty() ? nullptr : environment;
}

}  // namespace vantor::importsupport
