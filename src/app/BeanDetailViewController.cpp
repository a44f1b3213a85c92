/*
 * Shows one Bean with two tables, its properties and the Apis connected to it, and carries out the
 * commands on them. Property rows are read straight from the Bean, while the connected Apis are a
 * cached list built from its mapping keys and rebuilt when the project's Beans or mappings change.
 * Property edits go to the Bean, whose change notification comes back through refreshRows, which
 * trims the selection before views are told. Pasting takes either properties or a plain JSON
 * object, whose members become new properties.
 */
#include "BeanDetailViewController.h"

#include <algorithm>
#include <map>
#include <unordered_set>

#include "LargePaste.h"
#include "clipboard/QEClipboard.h"
#include "json/JsonReader.h"
#include "model/UniqueNames.h"

namespace vantor {

BeanDetailViewController::BeanDetailViewController(UiHost& host)
    : ViewController(host), m_basicInfo(host), m_beanNameField(host, "beanName")
{
    observe<BeanChildrenChangedNotification>([this](const auto& n) {
        // Other Beans send this notification too, so only the one shown may touch the table and
        // its selection.
        if (m_bean && n.bean == m_bean)
            refreshRows(BeanTable::Properties, RowChange::of(n.operation, n.indexSet));
    });
    observe<ProjectBeansChangedNotification>([this](const auto&) { reloadConnectedApis(); });
    observe<ProjectMappingChangedNotification>([this](const auto&) { reloadConnectedApis(); });
    observe<ObjectValueChangedNotification>([this](const auto&) {
        if (!m_bean)
            return;
        // The notification does not say here which object changed, so the cached class name is
        // compared first. ClassName is sent only on a real difference, Values each time a Bean is
        // shown.
        if (m_beanNameText != m_bean->beanName()) {
            m_beanNameText = m_bean->beanName();
            notifyChanged({BeanDetailChange::Kind::ClassName});
        }
        notifyChanged({BeanDetailChange::Kind::Values});
    });
}

BeanDetailViewController::~BeanDetailViewController()
{
    // Undo actions that target this controller must not outlive it, or an undo would call into a
    // destroyed object.
    AppContext::current().undoManager().removeAllActionsWithTarget(this);
}

void BeanDetailViewController::reloadBean(std::shared_ptr<QEBean> bean)
{
    m_bean = std::move(bean);
    m_basicInfo.reloadObject(m_bean);
    m_beanNameField.setItem(m_bean);
    m_beanNameText = m_bean ? m_bean->beanName() : std::string();
    for (auto& s : m_selected)
        s.clear();
    // The list is filled here and not through reloadConnectedApis(), which would send a Rows
    // change of its own, or nothing for an equal list. The single Bean change below covers both
    // tables.
    m_connectedApis.clear();
    if (m_bean)
        for (const auto& key : m_bean->mappings())
            m_connectedApis.push_back(connectedApiForMappingKey(key));
    notifyChanged({BeanDetailChange::Kind::Bean});
}

void BeanDetailViewController::tabAction()
{
    m_tab = m_tab == kCommonPage ? kBeanPage : kCommonPage;
    notifyChanged({BeanDetailChange::Kind::Pages});
}

bool BeanDetailViewController::beanNameEditingEnded(const std::string& text)
{
    if (!m_bean)
        return true;
    const bool ends = m_beanNameField.textShouldEndEditing(text);
    // The Bean is asked after the field has handled the text. A name that differs from what was
    // typed means the field has to show the Bean's name again.
    if (m_bean->beanName() != text) {
        m_beanNameText = m_bean->beanName();
        notifyChanged({BeanDetailChange::Kind::ClassName});
    }
    return ends;
}

// ---------------------------------------------------------------- tables

const PropertyList& BeanDetailViewController::properties() const
{
    static const PropertyList none;
    return m_bean ? m_bean->properties() : none;
}

std::size_t BeanDetailViewController::rowCount(BeanTable table) const
{
    return table == BeanTable::Properties ? properties().size() : m_connectedApis.size();
}

const std::vector<std::string>& BeanDetailViewController::columnTitles(BeanTable table)
{
    static const std::vector<std::string> properties = {"Name", "Variable", "Type", "Class"};
    static const std::vector<std::string> apis = {"Api", "Level"};
    return table == BeanTable::Properties ? properties : apis;
}

std::string BeanDetailViewController::cellText(BeanTable table, std::size_t row, std::size_t column) const
{
    if (table == BeanTable::ConnectedApis) {
        if (row >= m_connectedApis.size())
            return {};
        return column == 0 ? m_connectedApis[row].apiName : m_connectedApis[row].level;
    }
    if (row >= properties().size())
        return {};
    const QEProperty& p = *properties()[row];
    switch (column) {
        case 0:
            return p.name();
        case 1:
            return p.fieldName().str();
        case 2:
            return p.fieldType().str();
        case 3:
            return p.beanName().str();
    }
    return {};
}

void BeanDetailViewController::refreshRows(BeanTable table, RowChange change)
{
    auto& selected = m_selected[index(table)];
    const std::size_t count = rowCount(table);
    // Drops selected rows past the new end so that later commands don't index beyond the table.
    // With rows 1 and 4 selected and 3 rows left, only 1 stays. Remaining indexes are not shifted,
    // and this must come before the notification, whose receivers may read the selection.
    std::erase_if(selected, [count](std::size_t row) { return row >= count; });
    notifyChanged({BeanDetailChange::Kind::Rows, table, std::move(change)});
}

void BeanDetailViewController::selectionDidChange(BeanTable table, IndexSet rows)
{
    m_selected[index(table)] = normalizedSelection(std::move(rows), rowCount(table));
    notifyChanged({BeanDetailChange::Kind::Selection, table});
}

ConnectedApi BeanDetailViewController::connectedApiForMappingKey(const std::string& mappingKey)
{
    const std::size_t slash = mappingKey.find('/');
    ConnectedApi row;
    row.apiName = slash == std::string::npos ? mappingKey : mappingKey.substr(0, slash);
    // The level is the key without its Api part: every "<api>/" goes.
    const std::string prefix = row.apiName + "/";
    std::string level = mappingKey;
    // After an erase the search resumes at the same position, so repeats that move up are found
    // too. "A/A/b" has the Api name "A" and loses "A/" twice, leaving "b". A key without a slash,
    // such as "A", never matches the prefix, so name and level are both "A".
    for (std::size_t at = level.find(prefix); at != std::string::npos; at = level.find(prefix, at))
        level.erase(at, prefix.size());
    row.level = level;
    return row;
}

void BeanDetailViewController::reloadConnectedApis()
{
    if (!m_bean)
        return;
    std::vector<ConnectedApi> rows;
    for (const auto& key : m_bean->mappings())
        rows.push_back(connectedApiForMappingKey(key));
    // Project notifications also arrive for changes that leave this Bean's keys alone. Stopping on
    // an equal list avoids a needless table reset. It also makes a second call harmless when a
    // removal has already been handled through the notification.
    if (rows == m_connectedApis)
        return;
    m_connectedApis = std::move(rows);
    refreshRows(BeanTable::ConnectedApis);
}

// ---------------------------------------------------------------- commands

void BeanDetailViewController::editAction(int tag)
{
    if (!m_bean)
        return;
    switch (tag) {
        case kAddPropertyTag: {
            auto property = m_bean->defaultProperty();
            // The row index is the count before the insert: with 3 properties the new one gets 3.
            // After the insert that same row is size() - 1, which must be selected before the
            // editor opens, because editPropertyAction() edits the first selected row.
            property->setRowIndex(static_cast<std::int64_t>(m_bean->properties().size()));
            property->setParentBean(m_bean.get());
            m_bean->insertProperties({property});
            selectionDidChange(BeanTable::Properties, {m_bean->properties().size() - 1});
            editPropertyAction(false);
            break;
        }
        case kRemovePropertiesTag:
            deleteRows();
            break;
        case kEditPropertyTag:
            editPropertyAction(false);
            break;
        case kRemoveConnectedApiTag: {
            const IndexSet& rows = m_selected[index(BeanTable::ConnectedApis)];
            QEProject* project = m_bean->project();
            // Row i of the table stands for mapping key i, so the selected row can index the keys
            // directly once it is checked against their current number. Only the first selected
            // row is removed.
            if (rows.empty() || !project || rows.front() >= m_bean->mappings().size())
                return;
            // The key is copied because removeMapping() may change the list it comes from.
            const std::string key = m_bean->mappings()[rows.front()];
            project->removeMapping(key, m_bean->beanName());
            reloadConnectedApis();
            break;
        }
        default:
            break;
    }
}

void BeanDetailViewController::editPropertyAction(bool fromSender)
{
    if (!m_bean)
        return;
    const IndexSet& rows = m_selected[index(BeanTable::Properties)];
    if (rows.empty() || rows.front() >= m_bean->properties().size())
        return;
    m_propertyEditor = std::make_unique<PropertyWindowController>(host());
    m_propertyEditor->setProDelegate(this);
    m_propertyEditor->setFirstEdit(!fromSender);
    m_propertyEditor->reloadProperty(m_bean->properties()[rows.front()]);
    QEProject* project = m_bean->project();
    m_propertyEditor->setProject(project ? project->self<QEProject>() : nullptr);
    // The delegate, property and project are set before the window loads, so the editor has all
    // its data by then.
    m_propertyEditor->windowDidLoad();
    host().runPropertyEditor(*m_propertyEditor);
    // If the window is still open when the host returns, it is asked to close while the editor and
    // its delegate still exist. Only then is the editor destroyed; doing so in
    // propertyEditDidFinished() would delete it during its own callback.
    if (m_propertyEditor->isOpen())
        m_propertyEditor->windowShouldClose();
    m_propertyEditor.reset();
}

void BeanDetailViewController::propertyEditDidFinished(PropertyWindowController&)
{
    // The editor goes once its window has been taken down (editPropertyAction).
    notifyChanged({BeanDetailChange::Kind::Values});
}

bool BeanDetailViewController::editCommand(EditCommand command, BeanTable table)
{
    if (!m_bean || table != BeanTable::Properties)
        return false;
    switch (command) {
        case EditCommand::Copy:
            copyRows();
            break;
        case EditCommand::Cut:
            copyRows();
            deleteRows();
            break;
        case EditCommand::Delete:
            deleteRows();
            break;
        case EditCommand::Paste:
            pasteRows();
            break;
    }
    return true;
}

void BeanDetailViewController::copyRows()
{
    host().setClipboardText(copyTextOfRows(properties(), m_selected[index(BeanTable::Properties)]));
}

void BeanDetailViewController::deleteRows()
{
    // The properties are collected before the removal, since removing them can trigger
    // refreshRows(), which changes the very selection being walked. Rows past the end are skipped,
    // and an empty choice leaves the Bean untouched.
    PropertyList chosen;
    for (std::size_t row : m_selected[index(BeanTable::Properties)])
        if (row < properties().size())
            chosen.push_back(properties()[row]);
    if (chosen.empty())
        return;
    m_bean->removeProperties(chosen);
}

void BeanDetailViewController::pasteRows()
{
    const std::string text = host().clipboardText();
    if (text.empty())
        return;
    const auto kind = QEClipboard::objectTypeForJsonString(text);
    if (!kind)
        return;
    // A plain JSON object is read member by member, whereas copied properties are restored as
    // whole objects. Other clipboard kinds are ignored, although editCommand() still reports the
    // command as handled.
    if (*kind == ClipboardKind::NewBean)
        pasteMembers(text);
    else if (*kind == ClipboardKind::Property || *kind == ClipboardKind::PropertyArray)
        pasteProperties(text, *kind == ClipboardKind::PropertyArray);
}

void BeanDetailViewController::pasteMembers(const std::string& text)
{
    const std::optional<JsonValue> json = parseJson(text);
    if (!json || !json->isObject())
        return;
    // Only text and numbers make properties; objects, arrays and null are left out. Plain byte
    // order of the names.
    std::map<std::string, bool> members;  // name -> is text
    // When a name occurs twice, the last text or number decides the type, because it overwrites
    // the earlier entry.
    for (const JsonMember& m : json->members())
        if (m.value.isString() || m.value.isNumber())
            members[std::string(m.name())] = m.value.isString();

    // The local pointer keeps this Bean as the target through the confirmation and the insert,
    // even if the view moves on to another one.
    const auto bean = m_bean;
    std::unordered_set<std::string_view> known;
    known.reserve(bean->properties().size());
    for (const auto& p : bean->properties())
        known.insert(p->fieldName().view());
    // Only members whose name is not yet a field name count, so the confirmation is asked about
    // the number really added.
    const auto adds = static_cast<std::size_t>(
        std::count_if(members.begin(), members.end(), [&](const auto& m) { return !known.count(m.first); }));
    if (!confirmLargePaste(host(), adds, "properties"))
        return;

    QEUndoManager& undo = AppContext::current().undoManager();
    // Opened after the last early return, so that each begin meets its end below.
    undo.beginUndoGrouping();
    // Named against the properties as they are; the insert then keeps the new ones apart.
    UniqueNames names(bean->properties(), "name"), fieldNames(bean->properties(), "fieldName");
    PropertyList added;
    added.reserve(adds);
    const auto count = static_cast<std::int64_t>(bean->properties().size());
    std::int64_t j = 0;
    for (const auto& member : members) {
        const std::string& name = member.first;
        const bool isText = member.second;
        // The position advances for skipped members too, so row indexes can have gaps. In a Bean
        // with 2 properties, one of them with the field name "id", pasting members "id" and "name"
        // skips "id" at position 0 and gives "name" the row index 2 + 1 = 3.
        const std::int64_t position = j++;
        if (known.count(name))
            continue;
        auto property = std::make_shared<QEProperty>();
        property->setParentBean(bean.get());
        property->setName(names.unique(name));
        property->setFieldName(SharedText(fieldNames.unique(name)));
        property->setFieldType(SharedText(isText ? "String" : "Number"));
        property->setRowIndex(count + position);
        property->setParentBean(bean.get());
        added.push_back(std::move(property));
    }
    if (!added.empty())
        bean->insertProperties(added);
    undo.endUndoGrouping();
}

void BeanDetailViewController::pasteProperties(const std::string& text, bool isList)
{
    PropertyList pasted = QEClipboard::objectsForJsonString<QEProperty>(
        text, isList ? ClipboardKind::PropertyArray : ClipboardKind::Property);
    if (pasted.empty() || !confirmLargePaste(host(), pasted.size(), "properties"))
        return;
    const auto bean = m_bean;
    const auto count = static_cast<std::int64_t>(bean->properties().size());
    // Unlike pasted members, a property whose field name already exists is not skipped: its name
    // and field name each go through UniqueNames to be kept apart from the present ones. Rows
    // continue after the existing ones, so two properties pasted into a Bean of 3 get 3 and 4.
    UniqueNames names(bean->properties(), "name"), fieldNames(bean->properties(), "fieldName");
    for (std::size_t j = 0; j < pasted.size(); ++j) {
        auto& property = pasted[j];
        property->setName(names.unique(property->name()));
        property->setFieldName(SharedText(fieldNames.unique(property->fieldName().str())));
        property->setRowIndex(count + static_cast<std::int64_t>(j));
        property->setParentBean(bean.get());
    }
    bean->insertProperties(pasted);
}

}  // namespace vantor
