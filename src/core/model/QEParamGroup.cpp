/*
 * Loads, saves, edits and copies one parameter group: a GET list and a POST list, picked by an
 * isPost flag, plus a raw body. Loading and copying add parameters through appendParam, which
 * registers no undo step and posts nothing. Edits go through insertParams and removeParams, each
 * of which hands over the other as its undo, so the two must stay exact opposites. Parameters
 * point back to the group with a plain pointer, which is why adding one also sets that pointer and
 * the destructor clears it.
 */
#include "model/QEParamGroup.h"

#include "model/ChildCollection.h"
#include "model/DictRead.h"
#include "model/QEApi.h"
#include "runtime/AppContext.h"
#include "runtime/Notifications.h"
#include "util/Format.h"

namespace vantor {

QEParamGroup::~QEParamGroup()
{
    // Parameters are shared and may outlive the group, for instance in an undo record, and would
    // then point at freed memory. The comparison spares a parameter that has since been given to
    // another group.
    for (auto* l : {&m_getParams, &m_postDatas})
        for (auto& p : *l)
            if (p->parentGroup() == this)
                p->setParentGroup(nullptr);
}

std::shared_ptr<QEParamGroup> QEParamGroup::fromDict(const JsonValue& dict)
{
    auto group = std::make_shared<QEParamGroup>();
    group->readBaseDict(dict);
    group->m_bodyKind = dictText(dict, "bodyKind");
    group->m_bodyContentType = dictText(dict, "bodyContentType");
    if (dict.find("bodyText"))
        group->m_bodyText = dictSharedText(dict, "bodyText");
    for (bool isPost : {false, true}) {
        // An absent array is no error: that list stays empty and the loop goes on to the other
        // one.
        const JsonValue* params = dictArray(dict, isPost ? "postDatas" : "getParams");
        if (!params)
            continue;
        // Row numbers restart for each list, so two GET parameters and one POST parameter get 0, 1
        // and 0.
        std::int64_t i = 0;
        for (const JsonValue& p : params->elements()) {
            auto param = QEParam::fromDict(p);
            param->setRowIndex(i++);
            group->appendParam(std::move(param), isPost);
        }
    }
    return group;
}

void QEParamGroup::appendParam(std::shared_ptr<QEParam> param, bool isPost)
{
    // Must come before the push, because the move leaves param null. A null argument is not
    // allowed.
    param->setParentGroup(this);
    list(isPost).push_back(std::move(param));
}

JsonValue QEParamGroup::toDict() const
{
    JsonValue dict = QEObject::toDict();
    // Both arrays are written even when empty, unlike the body keys below.
    for (bool isPost : {false, true}) {
        std::vector<JsonValue> params;
        for (const auto& p : this->params(isPost))
            params.push_back(p->toDict());
        dict.set(isPost ? "postDatas" : "getParams", JsonValue::array(std::move(params)));
    }
    // Written only when used, so a group with the form body of old saves exactly as before.
    if (!m_bodyKind.empty())
        dict.set("bodyKind", m_bodyKind);
    if (!m_bodyContentType.empty())
        dict.set("bodyContentType", m_bodyContentType);
    if (!m_bodyText.empty())
        dict.set("bodyText", m_bodyText.str());
    return dict;
}

std::optional<std::string> QEParamGroup::valueForKey(std::string_view key) const
{
    if (key == "bodyKind")
        return m_bodyKind;
    if (key == "bodyContentType")
        return m_bodyContentType;
    if (key == "bodyText")
        return m_bodyText.str();
    return QEObject::valueForKey(key);
}

bool QEParamGroup::assignValue(std::string_view key, const std::string& value)
{
    if (key == "bodyKind")
        m_bodyKind = value;
    else if (key == "bodyContentType")
        m_bodyContentType = value;
    else if (key == "bodyText")
        m_bodyText = SharedText(value);
    else
        return QEObject::assignValue(key, value);
    return true;
}

void QEParamGroup::setBodyText(SharedText text)
{
    // Equal text returns before anything is touched, so it adds no undo step and does not mark the
    // document modified.
    if (text.str() == m_bodyText.str())
        return;
    SharedText old = std::exchange(m_bodyText, std::move(text));
    valueChanged("bodyText");
    AppContext& ctx = context();
    // The undo step calls setBodyText again, so running it registers the reverse edit in turn. A
    // group that no shared pointer owns gets no undo step, but the modified flag and the
    // notification still follow.
    ctx.setModified(true);
    // The undo step holds the earlier text by reference, not a copy of it.
    if (auto me = weak_from_this().lock())
        ctx.undoManager().registerUndo(
            this, [me = std::static_pointer_cast<QEParamGroup>(me), old] { me->setBodyText(old); });
    ctx.notifications().post(ObjectValueChangedNotification{std::string(className())});
}

std::string QEParamGroup::newParamValueByValue(const std::string& value, std::string_view key, bool isPost) const
{
    // Only the chosen list is searched, so a GET and a POST parameter may share a name or key.
    return QEObject::uniqueValue(value, [&](const std::string& c) { return paramValueExists(c, key, isPost); });
}

bool QEParamGroup::paramValueExists(std::string_view value, std::string_view key, bool isPost) const
{
    // The null means that no parameter is left out of the search, so one that already holds the
    // value counts as well.
    return QEObject::objectValueExists(nullptr, value, key, params(isPost));
}

std::shared_ptr<QEParam> QEParamGroup::defaultParam(bool isPost)
{
    // The list is passed so that a free name and key can be found. The result already points at
    // this group but joins the list only through insertParams; two calls without an insert between
    // them see the same siblings.
    auto param = QEParam::makeDefault(params(isPost), isPost);
    param->setParentGroup(this);
    return param;
}

void QEParamGroup::insertParams(const ParamList& params, bool isPost)
{
    auto me = self<QEParamGroup>();
    // The undo closure runs later and so holds its own copy of the list, while the notification
    // closure captures by reference and must run before this call returns.
    collection::insertChildren<QEParam>(
        list(isPost), params, {"name", "paramKey"}, [this](QEParam& p) { p.setParentGroup(this); },
        context().undoManager(), this, [me, params, isPost] { me->removeParams(params, isPost); },
        [&](const IndexSet& indexes) {
            ApiChildrenChangedNotification n;
            n.api = m_parentApi ? m_parentApi->self<QEApi>() : nullptr;
            n.type = "param";
            n.operation = ChangeOperation::Insert;
            n.indexSet = indexes;
            n.params = params;
            n.group = this;
            n.isPost = isPost;
            context().notifications().post(n);
        });
}

void QEParamGroup::removeParams(const ParamList& params, bool isPost)
{
    auto me = self<QEParamGroup>();
    // The undo is built from the list the helper passes to the factory, not from the params
    // argument.
    collection::removeChildren<QEParam>(
        list(isPost), params, context().undoManager(), this,
        [me, isPost](const ParamList& removed) { return [me, removed, isPost] { me->insertParams(removed, isPost); }; },
        [&](const IndexSet& indexes) {
            ApiChildrenChangedNotification n;
            n.api = m_parentApi ? m_parentApi->self<QEApi>() : nullptr;
            n.type = "param";
            n.operation = ChangeOperation::Remove;
            n.indexSet = indexes;
            n.params = params;
            n.group = this;
            n.isPost = isPost;
            context().notifications().post(n);
        });
}

std::shared_ptr<QEParamGroup> QEParamGroup::copy() const
{
    // Fields are assigned directly instead of through setBodyText, so copying leaves no undo step
    // and no notification.
    auto copy = std::make_shared<QEParamGroup>();
    copy->copyBaseFrom(*this);
    copy->m_parentApi = m_parentApi;
    copy->m_bodyKind = m_bodyKind;
    copy->m_bodyContentType = m_bodyContentType;
    copy->m_bodyText = m_bodyText;
    for (bool isPost : {false, true})
        for (const auto& p : params(isPost))
            copy->appendParam(p->copy(), isPost);
    return copy;
}

}  // namespace vantor
