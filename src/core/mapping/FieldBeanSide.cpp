// The bean-side tree: the response as the project's Beans see it. A bean-side field repeats
// the JSON field it was copied from (marks of its own aside) or stands for a property of a Bean;
// either way it refers to what it repeats instead of copying it.

#include <algorithm>

#include "mapping/FieldTreeBuilder.h"
#include "model/QEProject.h"
#include "util/Format.h"

namespace vantor::fieldtree {

namespace {

// The name of a field put together on demand (an array element).
constexpr TextId kComposedName = 0xFFFFFFFFu;

TextId internOptional(TextTable& texts, const SharedText& text)
{
    return text.isSet() ? texts.intern(text.view()) : kUnset;
}

}  // namespace

// ---------------------------------------------------------------- the project's Beans

BeanIndex::BeanIndex(const QEProject* project, TextTable& texts) : m_texts(texts)
{
    if (!project)
        return;
    const auto& beans = project->beans()->allChildren();
    m_beans.reserve(beans.size());
    for (const auto& bean : beans)
        m_beans.push_back(BeanInfo{texts.intern(bean->beanName()), {}});
    for (const BeanInfo& info : m_beans) {
        if (m_isBeanName.size() <= info.name)
            m_isBeanName.resize(info.name + 1);
        m_isBeanName[info.name] = true;
    }
    // Each property brings its name, and the rebuild adds the key of its row on either side.
    std::size_t properties = 0;
    for (const auto& bean : beans)
        properties += bean->properties().size();
    texts.reserve(3 * properties);
    for (std::size_t i = 0; i < beans.size(); ++i) {
        m_beans[i].properties.reserve(beans[i]->properties().size());
        for (const auto& property : beans[i]->properties()) {
            PropertyInfo p{};
            p.name = property->fieldName().isSet() ? texts.internName(property->fieldName().view()) : kUnset;
            p.beanName = internOptional(texts, property->beanName());
            const TextId type = internOptional(texts, property->fieldType());
            p.isArray = type == kArray;
            p.holdsBean = type == kObject || isBeanName(type);
            p.rowType = type == kObject ? p.beanName : type;
            m_beans[i].properties.push_back(p);
        }
    }
    // The first Bean of a name is the one a name finds, as in the project.
    std::unordered_map<TextId, const BeanInfo*> byName;
    for (const BeanInfo& info : m_beans)
        byName.emplace(info.name, &info);
    for (const auto& [key, beanName] : project->mapping().beanMapping()) {
        const TextId name = texts.intern(beanName);
        if (auto it = byName.find(name); it != byName.end())
            m_byKey.emplace(key, it->second);
    }
}

const BeanInfo* BeanIndex::forKeyText(std::string_view key) const
{
    if (m_byKey.empty())
        return nullptr;
    auto it = m_byKey.find(std::string(key));
    return it == m_byKey.end() ? nullptr : it->second;
}

const BeanInfo* BeanIndex::forKey(TextId key)
{
    if (m_byKey.empty())
        return nullptr;
    if (key >= m_keyKnown.size()) {
        const std::size_t size = std::max<std::size_t>(m_texts.size(), key + 1);
        m_keyKnown.resize(size);
        m_keyCache.resize(size);
    }
    if (!m_keyKnown[key]) {
        m_keyCache[key] = forKeyText(m_texts.text(key));
        m_keyKnown[key] = true;
    }
    return m_keyCache[key];
}

// ---------------------------------------------------------------- builder set-up

Builder::Builder(FieldTrees& trees, const QEProject* project, std::string_view apiName)
    : m_t(trees), m_texts(*trees.m_texts), m_beans(project, *trees.m_texts), m_apiName(apiName)
{
    m_rootKey = m_texts.intern(format("%@/%@", m_apiName, m_texts.text(kRootName)));
}

void Builder::finish()
{
    m_texts.dropLookup();
}

// ---------------------------------------------------------------- fields and their texts

TextId Builder::kidName(const BeanKid& kid) const
{
    switch (kid.mode) {
        case BeanKid::Template:
            return m_t.m_propertyRows[kid.origin].name;
        case BeanKid::Placeholder:
            return kEmpty;
        case BeanKid::Absent:
            return kUnset;
        default:
            return nameIsText(kid.origin) ? m_t.m_nodes[kid.origin].name : kComposedName;
    }
}

std::string_view Builder::kidNameText(const BeanKid& kid, std::string& scratch) const
{
    const TextId name = kidName(kid);
    if (name != kComposedName)
        return m_texts.text(name);
    return nodeName(kid.origin, scratch);
}

TextId Builder::kidKey(const BeanKid& kid)
{
    switch (kid.mode) {
        case BeanKid::Template:
            return m_t.m_propertyRows[kid.origin].key;
        case BeanKid::Placeholder:
        case BeanKid::Absent:
            return kUnset;
        default:
            return nodeKeyId(kid.origin);
    }
}

// The key the node rule hands to a child: the parent's key, a slash and the child's name. A
// member of an object keyed so carries exactly that key already.
TextId Builder::childKey(std::uint32_t child, TextId key, std::uint32_t parent)
{
    if (nodeType(parent) == kObject && m_t.m_nodes[parent].key == key && keyIsText(child))
        return m_t.m_nodes[child].key;
    return m_texts.join(key, nodeName(child, m_scratchB));
}

std::uint32_t Builder::propertyRow(TextId key, const BeanInfo& bean, std::size_t property)
{
    // The key decides the Bean, so the rows made for one key are the same every time.
    auto [it, fresh] = m_propertyRowsByKey.emplace(key, static_cast<std::uint32_t>(m_t.m_propertyRows.size()));
    if (fresh) {
        for (const PropertyInfo& p : bean.properties)
            m_t.m_propertyRows.push_back(FieldTrees::PropertyRow{p.name, m_texts.join(key, m_texts.text(p.name)), key});
    }
    return it->second + static_cast<std::uint32_t>(property);
}

// ---------------------------------------------------------------- the node rule

BeanKid Builder::topBeanKid(std::uint32_t node, const BeanInfo* rootBean)
{
    BeanKid kid;
    kid.mode = BeanKid::Ruled;
    kid.origin = node;
    kid.ruleKey = nodeKeyId(node);
    kid.beanName = rootBean ? rootBean->name : kUnset;
    const BeanInfo* bean = m_beans.forKey(kid.ruleKey);
    kid.type = bean ? bean->name : nodeType(node);
    kid.status = bean ? QEField::kLinked : QEField::kUnlinked;
    return kid;
}

void Builder::beanChildren(const BeanKid& field, std::vector<BeanKid>& out)
{
    if (field.mode != BeanKid::Ruled && field.mode != BeanKid::ArrayChild)
        return;
    const std::uint32_t node = field.origin;
    const std::uint32_t first = nodeFirst(node);
    const std::uint32_t count = m_nodeCounts[node];
    const TextId key = field.ruleKey;

    if (field.mode == BeanKid::ArrayChild) {
        // Scalar elements agree with the array's kind; any other element is a field of its own
        // under the array's key, which is also the key of its object elements.
        const BeanInfo* bean = nullptr;
        bool looked = false;
        for (std::uint32_t c = first; c < first + count; ++c) {
            BeanKid kid;
            kid.origin = c;
            const TextId type = nodeType(c);
            if (type == kNumber || type == kString) {
                kid.mode = BeanKid::Leaf;
                kid.type = type;
                kid.status = QEField::kLinked;
            } else {
                if (!looked) {
                    bean = m_beans.forKey(key);
                    looked = true;
                }
                kid.mode = BeanKid::Ruled;
                kid.ruleKey = key;
                kid.type = bean ? bean->name : type;
                kid.status = bean ? QEField::kLinked : QEField::kUnlinked;
            }
            kid.fromProperty = field.elementsFromProperty;
            out.push_back(kid);
        }
        return;
    }

    // Children first: objects (and fields typed with a Bean name) by the same rule under their
    // own key, arrays with their elements, anything else as it is.
    for (std::uint32_t c = first; c < first + count; ++c) {
        BeanKid kid;
        kid.origin = c;
        const TextId type = nodeType(c);
        if (type == kObject || isBeanType(type)) {
            kid.mode = BeanKid::Ruled;
            kid.ruleKey = childKey(c, key, node);
            const BeanInfo* bean = m_beans.forKey(kid.ruleKey);
            kid.type = bean ? bean->name : type;
            kid.status = bean ? QEField::kLinked : QEField::kUnlinked;
        } else if (type == kArray) {
            kid.mode = BeanKid::ArrayChild;
            kid.ruleKey = childKey(c, key, node);
            kid.type = type;
            kid.beanName = lastScalarElementType(c);
        } else {
            kid.mode = BeanKid::Leaf;
            kid.type = type;
        }
        out.push_back(kid);
    }
    if (const BeanInfo* bean = m_beans.forKey(key))
        applyBean(key, *bean, out);
}

// A field whose key has a Bean shows the Bean's properties: the JSON scalars leave, object and
// array members that agree with a property are marked as standing for it, and every other
// property gets a row of its own at the end.
void Builder::applyBean(TextId key, const BeanInfo& bean, std::vector<BeanKid>& kids)
{
    std::erase_if(kids, [&](const BeanKid& k) { return k.type != kArray && k.type != kObject && !isBeanType(k.type); });

    auto nameIs = [&](const BeanKid& w, TextId name) {
        const TextId own = kidName(w);
        if (own != kComposedName)
            return m_texts.same(own, name);
        return nodeName(w.origin, m_scratchA) == m_texts.text(name);
    };
    auto mapsTo = [&](const BeanKid& w, TextId beanName) {
        const BeanInfo* b = m_beans.forKey(kidKey(w));
        return b && m_texts.same(b->name, beanName);
    };

    for (std::size_t pi = 0; pi < bean.properties.size(); ++pi) {
        const PropertyInfo& o = bean.properties[pi];
        BeanKid* match = nullptr;
        bool arrayMatch = false;
        if (o.isArray || o.holdsBean) {
            for (BeanKid& w : kids) {
                if (!nameIs(w, o.name))
                    continue;
                if (o.isArray) {
                    if (w.type == kObject && mapsTo(w, o.beanName)) {
                        match = &w;
                    } else if (w.type == kArray && (o.beanName == kNumber || o.beanName == kString) &&
                               m_texts.same(w.beanName, o.beanName)) {
                        match = &w;
                        arrayMatch = true;
                    } else if (w.type == kArray && m_beans.forKey(kidKey(w))) {
                        match = &w;
                        arrayMatch = true;
                    }
                } else if (mapsTo(w, o.beanName)) {
                    match = &w;
                }
                if (match)
                    break;
            }
        }
        if (match) {
            if (o.isArray)
                match->beanName = o.beanName;
            else
                match->type = o.beanName;
            match->status = QEField::kLinked;
            match->fromProperty = true;
            if (arrayMatch)
                match->elementsFromProperty = true;
            continue;
        }
        BeanKid row;
        row.mode = BeanKid::Template;
        row.origin = propertyRow(key, bean, pi);
        row.type = o.rowType;
        row.beanName = o.beanName;
        row.status = QEField::kFailed;
        row.fromProperty = true;
        kids.push_back(row);
    }
}

}  // namespace vantor::fieldtree
