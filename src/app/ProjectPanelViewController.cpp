/*
 * Keeps the state behind a workspace tree of projects, each with an Api folder and a Bean folder,
 * and tells the view what changed through notifyChanged. The workspace list owns the data;
 * m_projects is the filtered copy the tree shows, m_expanded records open rows, and m_selection
 * with m_primary says what commands act on. Commands change the model, and the observers
 * registered in the constructor turn the resulting notifications into row changes and a new
 * selection. That order matters: m_projects is rebuilt first, rows are reported next, and the
 * selection is settled last, because hasRow depends on both the filter and the expansion.
 */
#include "ProjectPanelViewController.h"

#include <algorithm>
#include <cstdlib>
#include <unordered_set>

#include "LargePaste.h"
#include "clipboard/QEClipboard.h"
#include "import/Import.h"
#include "import/ImportMerge.h"
#include "json/JsonMerge.h"
#include "json/JsonReader.h"
#include "mapping/QEMappingEngine.h"
#include "model/GlobalSetting.h"
#include "model/QEProject.h"
#include "model/UniqueNames.h"
#include "network/ApiRun.h"
#include "util/CaseFold.h"
#include "util/Format.h"

namespace vantor {

namespace {

bool contains(const std::vector<NavigatorItem>& items, const NavigatorItem& item)
{
    // Items compare by pointer identity, so two objects with equal names remain different rows,
    // and the header is found as null.
    return std::find(items.begin(), items.end(), item) != items.end();
}

// The first element left after a removal that stood behind every removed one, or the last
// one: the row the user's eye goes to. `removed` holds the removed positions in the list as it
// was, ascending.
template <class T>
std::shared_ptr<T> neighbourAfterRemoval(const std::vector<std::shared_ptr<T>>& remaining, const IndexSet& removed)
{
    if (remaining.empty())
        return nullptr;
    // With no removed position there is no back() to read, so the last element stands in for the
    // neighbour.
    if (removed.empty())
        return remaining.back();
    // Turns the old position just behind the last removed one into a position in the shortened
    // list. Removing 1 and 3 from five elements gives 3 + 1 - 2 = 2, which is where old element 4
    // now sits. If the result runs past the end, the last element is taken.
    const std::size_t next = removed.back() + 1 - removed.size();
    return next < remaining.size() ? remaining[next] : remaining.back();
}

// The children a removal took out, in list order: those of the asked-for ones whose row index
// (a removed child keeps the position it had) is among the removed positions.
template <class T>
std::vector<std::shared_ptr<T>> removedInOrder(const std::vector<std::shared_ptr<T>>& asked, const IndexSet& positions,
                                               ChangeOperation operation)
{
    // Insertions and reloads need no such list: folderRowsChanged reads the changed children only
    // for a removal, when they can no longer be found in the folder.
    if (operation != ChangeOperation::Remove)
        return {};
    // One empty slot per removed position, filled by position below, so the result follows the
    // list order whatever order the children were asked for in.
    std::vector<std::shared_ptr<T>> removed(positions.size());
    for (const auto& child : asked) {
        // The binary search relies on `positions` being ascending. For positions 2 and 5, a child
        // with row index 5 lands in slot 1; one whose index is not among them is passed over.
        const auto at =
            std::lower_bound(positions.begin(), positions.end(), static_cast<std::size_t>(child->rowIndex()));
        if (child->rowIndex() >= 0 && at != positions.end() && *at == static_cast<std::size_t>(child->rowIndex()))
            removed[static_cast<std::size_t>(at - positions.begin())] = child;
    }
    // A slot that no child filled is dropped, which leaves the result shorter than `positions`.
    // folderRowsChanged takes that difference as the sign that it cannot work out the rows and
    // resets the tree.
    std::erase(removed, nullptr);
    return removed;
}

}  // namespace

// Keeps a reference to the workspace list, which therefore has to outlive this controller. The
// observers cover structural changes, which move rows and selection, and value changes, which just
// refresh what rows display.
ProjectPanelViewController::ProjectPanelViewController(UiHost& host, WorkspaceProjectList& allProjects)
    : ViewController(host), m_allProjects(allProjects)
{
    observe<ProjectRootChangedNotification>([this](const auto& n) { projectsChanged(n); });
    observe<ProjectApisChangedNotification>([this](const auto& n) { projectApisChanged(n); });
    observe<ProjectBeansChangedNotification>([this](const auto& n) { projectBeansChanged(n); });
    observe<ApiChildrenChangedNotification>([this](const auto& n) { apiChildrenChanged(n); });
    observe<BeanChildrenChangedNotification>([this](const auto& n) { beanChildrenChanged(n); });
    observe<ApiStatusChangedNotification>([this](const auto& n) {
        notifyChanged({NavigatorChange::Kind::Item, n.api});
    });
    observe<ProjectChildrenNumberChangedNotification>([this](const auto& n) {
        notifyChanged({NavigatorChange::Kind::Item, n.folder});
    });
    observe<ObjectValueChangedNotification>([this](const auto& n) {
        // Only these three classes supply names shown in the tree. The handler looks at nothing
        // but the class name, so it refreshes all items instead of one.
        if (n.className == "QEProject" || n.className == "QEApi" || n.className == "QEBean")
            notifyChanged({NavigatorChange::Kind::AllItems, nullptr});
    });
    // Fills m_projects at once, so that rootItems and hasRow have something to work on before
    // viewDidLoad runs.
    rebuildVisibleProjects();
}

ProjectPanelViewController::~ProjectPanelViewController() = default;

// ---------------------------------------------------------------- tree

NavigatorKind ProjectPanelViewController::kindOf(const NavigatorItem& item)
{
    // Null is the header row's item throughout this class; rootItems puts it first.
    if (!item)
        return NavigatorKind::Header;
    switch (item->kind()) {
        case ObjectKind::Project:
            return NavigatorKind::Project;
        case ObjectKind::ApiFolder:
            return NavigatorKind::ApiFolder;
        case ObjectKind::BeanFolder:
            return NavigatorKind::BeanFolder;
        case ObjectKind::Api:
            return NavigatorKind::Api;
        case ObjectKind::Bean:
            return NavigatorKind::Bean;
        // Objects the tree has no row for are treated like the header: no children, no project,
        // not editable. Code that sees Header therefore cannot assume the item is null.
        default:
            return NavigatorKind::Header;
    }
}

// Finds the project an item hangs under, as a shared handle made from the plain back pointer its
// folder or child keeps. The result is null for the header and for an item whose back pointer is
// null, so callers test it before use.
std::shared_ptr<QEProject> ProjectPanelViewController::projectOf(const NavigatorItem& item)
{
    QEProject* project = nullptr;
    switch (kindOf(item)) {
        case NavigatorKind::Project:
            return std::static_pointer_cast<QEProject>(item);
        case NavigatorKind::ApiFolder:
            project = static_cast<QEApiFolder&>(*item).project();
            break;
        case NavigatorKind::BeanFolder:
            project = static_cast<QEBeanFolder&>(*item).project();
            break;
        case NavigatorKind::Api:
            project = static_cast<QEApi&>(*item).project();
            break;
        case NavigatorKind::Bean:
            project = static_cast<QEBean&>(*item).project();
            break;
        case NavigatorKind::Header:
            break;
    }
    return project ? project->self<QEProject>() : nullptr;
}

// The header takes row 0, which is why a project at index i of m_projects has root row i + 1 in
// the changes sent to the tree.
std::vector<NavigatorItem> ProjectPanelViewController::rootItems() const
{
    std::vector<NavigatorItem> items;
    items.reserve(m_projects.size() + 1);
    items.push_back(nullptr);
    items.insert(items.end(), m_projects.begin(), m_projects.end());
    return items;
}

// Gives the rows as the current filter leaves them: a folder's children() holds just the matches,
// while allChildren() holds the whole list.
std::vector<NavigatorItem> ProjectPanelViewController::childItems(const NavigatorItem& item) const
{
    switch (kindOf(item)) {
        case NavigatorKind::Project: {
            const auto& project = static_cast<const QEProject&>(*item);
            // The Api folder comes before the Bean folder; rowKey numbers them 0 and 1 and must
            // agree with this order.
            return {project.apis(), project.beans()};
        }
        case NavigatorKind::ApiFolder: {
            auto children = static_cast<const QEApiFolder&>(*item).children();
            return {children.begin(), children.end()};
        }
        case NavigatorKind::BeanFolder: {
            auto children = static_cast<const QEBeanFolder&>(*item).children();
            return {children.begin(), children.end()};
        }
        default:
            return {};
    }
}

// A project has its two folders to show even when both are empty. A folder counts as expandable
// only while at least one child passes the filter.
bool ProjectPanelViewController::isExpandable(const NavigatorItem& item) const
{
    switch (kindOf(item)) {
        case NavigatorKind::Project:
            return true;
        case NavigatorKind::ApiFolder:
        case NavigatorKind::BeanFolder:
            return !childItems(item).empty();
        default:
            return false;
    }
}

std::string ProjectPanelViewController::displayText(const NavigatorItem& item)
{
    switch (kindOf(item)) {
        case NavigatorKind::Header:
            return "PROJECTS";
        case NavigatorKind::ApiFolder:
            return "Apis";
        case NavigatorKind::BeanFolder:
            return "Beans";
        default:
            return item->name();
    }
}

// Counts the whole folder through allChildren(), so the badge keeps its number while a filter
// hides some of the rows.
std::optional<std::size_t> ProjectPanelViewController::badgeCount(const NavigatorItem& item)
{
    switch (kindOf(item)) {
        case NavigatorKind::ApiFolder:
            return static_cast<const QEApiFolder&>(*item).allChildren().size();
        case NavigatorKind::BeanFolder:
            return static_cast<const QEBeanFolder&>(*item).allChildren().size();
        default:
            return std::nullopt;
    }
}

// Gives the icon for an Api's last run, or an empty name for other rows and for an Api without an
// outcome. Unread and Failed share one icon; statusText is what tells them apart.
std::string ProjectPanelViewController::statusIconName(const NavigatorItem& item)
{
    if (kindOf(item) != NavigatorKind::Api)
        return {};
    switch (runOutcome(static_cast<const QEApi&>(*item))) {
        case RunOutcome::Running:
            return "icon_running";
        case RunOutcome::Success:
            return "icon_ok";
        case RunOutcome::HttpError:
            return "icon_httperror";
        case RunOutcome::NotJson:
            return "icon_notjson";
        case RunOutcome::Unread:
            return "icon_fail";
        case RunOutcome::Failed:
            return "icon_fail";
        case RunOutcome::None:
            break;
    }
    return {};
}

std::string ProjectPanelViewController::statusText(const NavigatorItem& item)
{
    if (kindOf(item) != NavigatorKind::Api)
        return {};
    const auto& api = static_cast<const QEApi&>(*item);
    const auto& result = api.selectedResult();
    // An Api may have no selected result, so the status falls back to an empty text, and the
    // wordings below that can do without a status test for it.
    const std::string status = result ? result->responseStatus() : std::string();
    switch (runOutcome(api)) {
        case RunOutcome::Running:
            return "Running";
        case RunOutcome::Success:
            return status.empty() ? "Answered with JSON" : format("Answered with JSON: %@", status);
        case RunOutcome::HttpError:
            return format("Answered with an error status: %@", status);
        case RunOutcome::NotJson:
            return status.empty() ? "Answered, but not with JSON" : format("Answered, but not with JSON: %@", status);
        case RunOutcome::Unread:
            // An answer that could not be read is described through its body size, or 0 when there
            // is no result to measure.
            return notEnoughMemoryText(result ? result->responseBody().view().size() : 0);
        case RunOutcome::Failed:
            return "No answer: the request failed";
        case RunOutcome::None:
            break;
    }
    return {};
}

bool ProjectPanelViewController::isNameEditable(const NavigatorItem& item)
{
    const NavigatorKind kind = kindOf(item);
    return kind == NavigatorKind::Project || kind == NavigatorKind::Api || kind == NavigatorKind::Bean;
}

// Says whether the item is in the tree under the current filter, whether or not its parents are
// open. hasRow adds the test for open parents.
bool ProjectPanelViewController::isShown(const NavigatorItem& item) const
{
    const NavigatorKind kind = kindOf(item);
    if (kind == NavigatorKind::Header)
        return true;
    auto project = projectOf(item);
    // A back pointer to a project is not enough: the project may have been removed or filtered
    // out, and then its folders and children are not shown either.
    if (!project || std::find(m_projects.begin(), m_projects.end(), project) == m_projects.end())
        return false;
    if (kind == NavigatorKind::Api || kind == NavigatorKind::Bean) {
        const auto parent =
            kind == NavigatorKind::Api ? NavigatorItem(project->apis()) : NavigatorItem(project->beans());
        // Looks among the filtered children, so a child that was hidden by the filter or taken out
        // of its folder fails here.
        return contains(childItems(parent), item);
    }
    return true;
}

// Says whether the item takes up a row right now: it passes the filter and everything above it is
// open. Selection code relies on this, so expansion has to be up to date before it is asked.
bool ProjectPanelViewController::hasRow(const NavigatorItem& item) const
{
    if (!isShown(item))
        return false;
    switch (kindOf(item)) {
        case NavigatorKind::ApiFolder:
        case NavigatorKind::BeanFolder:
            return isExpanded(projectOf(item));
        case NavigatorKind::Api:
            return isExpanded(projectOf(item)) && isExpanded(projectOf(item)->apis());
        case NavigatorKind::Bean:
            return isExpanded(projectOf(item)) && isExpanded(projectOf(item)->beans());
        default:
            return true;
    }
}

// Gives the path of an item from the root as numbers, which sort into the order of the rows. The
// third shown Bean of the second shown project gets {2, 1, 2}: project row 2, Bean folder 1, child
// 2. An Api or Bean must have a project, since its siblings are read through it.
std::vector<std::size_t> ProjectPanelViewController::rowKey(const NavigatorItem& item) const
{
    const NavigatorKind kind = kindOf(item);
    if (kind == NavigatorKind::Header)
        return {0};
    auto project = projectOf(item);
    const auto it = std::find(m_projects.begin(), m_projects.end(), project);
    // The added 1 leaves 0 to the header. A project that is not shown gets the number after the
    // last shown one and so sorts behind them all.
    std::vector<std::size_t> key{static_cast<std::size_t>(it - m_projects.begin()) + 1};
    if (kind == NavigatorKind::Project)
        return key;
    const bool apis = kind == NavigatorKind::ApiFolder || kind == NavigatorKind::Api;
    key.push_back(apis ? 0 : 1);
    if (kind == NavigatorKind::Api || kind == NavigatorKind::Bean) {
        const auto siblings = childItems(apis ? NavigatorItem(project->apis()) : NavigatorItem(project->beans()));
        key.push_back(static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), item) - siblings.begin()));
    }
    return key;
}

void ProjectPanelViewController::sortInRowOrder(std::vector<NavigatorItem>& items) const
{
    std::vector<std::pair<std::vector<std::size_t>, NavigatorItem>> keyed;
    keyed.reserve(items.size());
    for (auto& item : items)
        keyed.emplace_back(rowKey(item), item);
    // Vectors compare element by element and a prefix comes first, so {2} sorts before {2, 0}, and
    // {2, 0, 3} before {2, 1}: parents precede their children. The keys are made once beforehand,
    // because each one takes searches through the lists.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = keyed[i].second;
}

// Unlike isShown, this checks the full workspace and the full folders, so an object hidden by the
// filter still belongs. An object that merely points to a project, without being in its folder,
// does not.
bool ProjectPanelViewController::belongsToWorkspace(const QEObject& object) const
{
    NavigatorItem item = const_cast<QEObject&>(object).self<QEObject>();
    if (!item)
        return false;
    auto project = projectOf(item);
    const auto& all = m_allProjects.projects();
    if (!project || std::find(all.begin(), all.end(), project) == all.end())
        return false;
    switch (kindOf(item)) {
        case NavigatorKind::Api: {
            const auto& apis = project->apis()->allChildren();
            return std::find(apis.begin(), apis.end(), item) != apis.end();
        }
        case NavigatorKind::Bean: {
            const auto& beans = project->beans()->allChildren();
            return std::find(beans.begin(), beans.end(), item) != beans.end();
        }
        default:
            return true;
    }
}

// ---------------------------------------------------------------- lifecycle

void ProjectPanelViewController::rebuildVisibleProjects()
{
    // Remembers which filter m_projects was built with. filterOutlineView needs this old text to
    // tell which rows were there before, so it must read it before calling this method.
    m_shownFilter = m_searchText;
    const std::string folded = caseFolded(m_searchText);
    m_projects.clear();
    for (const auto& project : m_allProjects.projects()) {
        // The folders are filtered before the project is judged, because the test below asks
        // whether any of their children are left. It is done for hidden projects too, as a match
        // in a child is what brings them in.
        project->apis()->filterChildren(m_searchText);
        project->beans()->filterChildren(m_searchText);
        // A project shows for its own name or for a matching child. A match on its own name does
        // not bring in its children: with the filter "shop", a project "Shop" holding just an Api
        // "login" appears with an empty Api folder.
        if (m_searchText.empty() || containsFolded(project->name(), folded) || !project->apis()->children().empty() ||
            !project->beans()->children().empty())
            m_projects.push_back(project);
    }
}

// Drops the selection without announcing it, so that reloadTables finds nothing to restore; the
// Reset sent by reloadProjects makes the tree read everything anew.
void ProjectPanelViewController::viewDidLoad()
{
    m_selection.clear();
    m_primary = nullptr;
    reloadProjects();
}

void ProjectPanelViewController::reloadProjects()
{
    // The objects of the workspace that was shown are gone with it, and so is what the tree
    // had expanded or selected.
    rebuildVisibleProjects();
    // Cleared before the Reset, so a tree that asks while handling it finds all rows closed.
    // reloadTables then opens them again from the flags stored in the projects.
    m_expanded.clear();
    notifyChanged({NavigatorChange::Kind::Reset, nullptr});
    reloadTables();
    // reloadTables may have restored part of the selection, or left it alone because none of it
    // has a row any more. Either way the reload ends with nothing selected, and listeners are
    // told.
    if (!m_selection.empty())
        applySelection({}, nullptr);
}

// Opens the rows the projects remember as open, asks for the stored scroll position, and selects
// again what still has a row. Expansion comes first, since hasRow refuses a child of a closed
// folder.
void ProjectPanelViewController::reloadTables()
{
    std::vector<NavigatorItem> remembered = m_selection;
    reloadExpandedItems();
    reloadLastOffsetY();
    std::erase_if(remembered, [this](const NavigatorItem& item) { return !hasRow(item); });
    // If nothing remembered has a row, the selection is not touched here; reloadProjects clears it
    // afterwards. When the primary item is lost, the last remaining one takes its place.
    if (!remembered.empty())
        applySelection(remembered, contains(remembered, m_primary) ? m_primary : remembered.back());
}

void ProjectPanelViewController::reloadExpandedItems()
{
    // Keeps expandItem from writing flags back while they are still being read. Without it,
    // opening the first project would store its folders as closed, since they are not yet in
    // m_expanded, and the tests below would then find them closed. The same would happen to the
    // projects further down.
    m_fromAutoExpand = true;
    for (const auto& project : m_projects) {
        if (!project->expanded())
            continue;
        expandItem(project);
        if (project->beans()->expanded())
            expandItem(project->beans());
        if (project->apis()->expanded())
            expandItem(project->apis());
    }
    m_fromAutoExpand = false;
}

void ProjectPanelViewController::reloadLastOffsetY()
{
    GlobalSetting& settings = GlobalSetting::shared();
    // Rewritten in its own format, so that whatever text was loaded reads back as a number.
    settings.setLastResultYOffset(format("%f", scrollOffset()));
    notifyChanged({NavigatorChange::Kind::ScrollOffset, nullptr});
}

// Reads the stored text as a number, with 0 for a missing, empty or unreadable one. strtod stops
// at the first character that does not fit, so "12abc" gives 12; when it has read nothing, `end`
// stays at the start.
double ProjectPanelViewController::scrollOffset() const
{
    const auto& text = GlobalSetting::shared().lastResultYOffset();
    if (!text || text->empty())
        return 0;
    char* end = nullptr;
    const double value = std::strtod(text->c_str(), &end);
    return end == text->c_str() ? 0 : value;
}

void ProjectPanelViewController::scrolled(double offsetY)
{
    GlobalSetting::shared().setLastResultYOffset(format("%f", offsetY));
}

// ---------------------------------------------------------------- expansion

bool ProjectPanelViewController::isExpanded(const NavigatorItem& item) const
{
    if (!item)
        return false;
    // The map is keyed by address and holds a weak reference. After an object is destroyed its
    // address can be used again by another one, so the entry counts only if it still leads to this
    // very item.
    auto it = m_expanded.find(item.get());
    return it != m_expanded.end() && it->second.lock() == item;
}

// Opens a row from the code's side and tells the tree to follow. itemExpansionChanged is the
// opposite direction, where the tree reports what happened to its rows.
void ProjectPanelViewController::expandItem(const NavigatorItem& item)
{
    if (!item)
        return;
    // Recorded before the tree is told. If the tree answers by reporting the expansion,
    // itemExpansionChanged finds the state already as reported and returns.
    m_expanded[item.get()] = item;
    notifyChanged({NavigatorChange::Kind::Expand, item});
    if (!m_fromAutoExpand)
        writeExpandedFlags();
}

void ProjectPanelViewController::itemExpansionChanged(const NavigatorItem& item, bool expanded)
{
    // A report that matches the recorded state changes nothing, which ends the round trip started
    // by expandItem.
    if (!item || isExpanded(item) == expanded)
        return;
    if (expanded)
        m_expanded[item.get()] = item;
    else
        m_expanded.erase(item.get());
    if (!m_fromAutoExpand)
        writeExpandedFlags();
    // Rows inside a collapsed row are gone from the tree, and so from the selection.
    if (!expanded)
        pruneSelection();
}

void ProjectPanelViewController::writeExpandedFlags()
{
    // Covers just the shown projects, so those hidden by the filter keep the flags they had.
    for (const auto& project : m_projects) {
        const bool open = isExpanded(project);
        project->setExpanded(open);
        // A folder is stored as open only if its project is open too. Closing a project therefore
        // stores both folders as closed, although m_expanded may still list them for as long as
        // the tree lives.
        project->apis()->setExpanded(open && isExpanded(project->apis()));
        project->beans()->setExpanded(open && isExpanded(project->beans()));
    }
}

// ---------------------------------------------------------------- selection

std::vector<NavigatorItem> ProjectPanelViewController::acceptSelection(std::vector<NavigatorItem> proposed) const
{
    // Decides what a selection proposed by the user becomes. A single row replaces the selection;
    // several rows must fit what is already selected, otherwise the present selection is kept
    // whole.
    std::vector<NavigatorItem> result;
    if (proposed.size() == 1) {
        result = std::move(proposed);
    } else {
        // Each proposed row must have the kind of every selected row. With nothing selected the
        // inner test holds for any row.
        bool accepted = std::all_of(proposed.begin(), proposed.end(), [this](const NavigatorItem& p) {
            return std::all_of(m_selection.begin(), m_selection.end(),
                               [&](const NavigatorItem& s) { return kindOf(p) == kindOf(s); });
        });
        if (accepted && !m_selection.empty()) {
            const NavigatorKind first = kindOf(m_selection.front());
            if (first != NavigatorKind::Project && first != NavigatorKind::Header) {
                // Only rows of the first selected row's project may join.
                NavigatorItem lastNew;
                // The proposal arrives in row order, so this finds its lowest row that is not
                // selected yet. If there is none, lastNew stays null and the current selection is
                // kept.
                for (const auto& p : proposed)
                    if (!contains(m_selection, p))
                        lastNew = p;
                accepted = lastNew && projectOf(lastNew) == projectOf(m_selection.front());
            }
        }
        result = accepted ? std::move(proposed) : m_selection;
    }
    // The header is taken out last, so clicking it alone leads to an empty selection.
    std::erase_if(result, [](const NavigatorItem& item) { return kindOf(item) == NavigatorKind::Header; });
    return result;
}

void ProjectPanelViewController::selectionProposed(std::vector<NavigatorItem> proposed, const NavigatorItem& primary)
{
    // m_selection is kept in row order, so the proposal has to be sorted as well before the two
    // can be compared element by element.
    sortInRowOrder(proposed);
    std::vector<NavigatorItem> accepted = acceptSelection(std::move(proposed));
    if (accepted == m_selection) {
        // Nothing changes, but the tree may be showing the refused proposal.
        notifyChanged({NavigatorChange::Kind::Selection, nullptr});
        return;
    }
    // The row the user acted on becomes primary if it was accepted. Otherwise it is the lowest
    // newly added row, and if rows only went away, the lowest one left.
    NavigatorItem newPrimary;
    if (contains(accepted, primary)) {
        newPrimary = primary;
    } else {
        for (const auto& item : accepted)
            if (!contains(m_selection, item))
                newPrimary = item;
        if (!newPrimary && !accepted.empty())
            newPrimary = accepted.back();
    }
    applySelection(std::move(accepted), std::move(newPrimary));
}

// Selects from the code's side, without the rules of acceptSelection. Items without a row are
// dropped, so a list of hidden items clears the selection. The lowest remaining row becomes
// primary.
void ProjectPanelViewController::selectItems(std::vector<NavigatorItem> items)
{
    std::erase_if(items, [this](const NavigatorItem& item) { return !item || !hasRow(item); });
    sortInRowOrder(items);
    NavigatorItem primary = items.empty() ? nullptr : items.back();
    applySelection(std::move(items), std::move(primary));
}

void ProjectPanelViewController::pruneSelection()
{
    std::vector<NavigatorItem> kept = m_selection;
    std::erase_if(kept, [this](const NavigatorItem& item) { return !hasRow(item); });
    // Items are only erased here, so an equal size means an equal selection, and listeners are
    // spared a change that did not happen.
    if (kept.size() == m_selection.size())
        return;
    NavigatorItem primary = contains(kept, m_primary) ? m_primary : (kept.empty() ? nullptr : kept.back());
    applySelection(std::move(kept), std::move(primary));
}

// Stores a selection and announces it; the other selection methods end here. `primary` should be
// one of `items`, or null when they are empty, because the buttons and the notifications are
// derived from it.
void ProjectPanelViewController::applySelection(std::vector<NavigatorItem> items, NavigatorItem primary)
{
    m_selection = std::move(items);
    sortInRowOrder(m_selection);
    m_primary = std::move(primary);
    notifyChanged({NavigatorChange::Kind::Selection, nullptr});
    // Without a selection the buttons stay as they were, and listeners get an empty optional in
    // place of a list.
    if (m_selection.empty()) {
        post(ProjectPanelChangedNotification{std::nullopt});
        return;
    }
    switch (kindOf(m_primary)) {
        case NavigatorKind::Project:
        case NavigatorKind::Api:
        case NavigatorKind::Bean:
            setButtons(true, true);
            break;
        case NavigatorKind::ApiFolder:
        case NavigatorKind::BeanFolder:
            // Folders can receive children but cannot be removed themselves, as removeTargets
            // ignores them.
            setButtons(true, false);
            break;
        case NavigatorKind::Header:
            break;
    }
    // An Api as primary is announced on its own first, before the whole selection is.
    if (kindOf(m_primary) == NavigatorKind::Api)
        post(ApiSelectionChangedNotification{std::static_pointer_cast<QEApi>(m_primary)});
    post(ProjectPanelChangedNotification{m_selection});
}

void ProjectPanelViewController::setButtons(bool addEnabled, bool removeEnabled)
{
    if (addEnabled == m_addEnabled && removeEnabled == m_removeEnabled)
        return;
    m_addEnabled = addEnabled;
    m_removeEnabled = removeEnabled;
    notifyChanged({NavigatorChange::Kind::Buttons, nullptr});
}

// ---------------------------------------------------------------- filter

void ProjectPanelViewController::setSearchText(const std::string& text)
{
    // The same text would change no row, yet filterOutlineView would open all the rows again,
    // including those the user has closed since.
    if (text == m_searchText)
        return;
    m_searchText = text;
    filterOutlineView();
}

namespace {

// The rows of a list that a new filter takes out (numbered as they were) and brings in
// (numbered as they are now), from whether each element passed the old filter and passes the
// new one.
template <class Passed, class Passes>
std::pair<IndexSet, IndexSet> filterRows(std::size_t size, Passed passed, Passes passes, std::size_t rowBase)
{
    // Walks the full list once with two row counters, one for the old filter and one for the new.
    // With A, B, C, D, an old filter passing A, B, D and a new one passing B, C, D, A goes out at
    // old row 0 and C comes in at new row 1. `rowBase` is 1 for projects, which sit behind the
    // header, and 0 inside a folder.
    IndexSet out;
    IndexSet in;
    std::size_t oldRow = rowBase;
    std::size_t newRow = rowBase;
    for (std::size_t i = 0; i < size; ++i) {
        const bool was = passed(i);
        const bool is = passes(i);
        if (was && !is)
            out.push_back(oldRow);
        if (is && !was)
            in.push_back(newRow);
        oldRow += was;
        newRow += is;
    }
    return {std::move(out), std::move(in)};
}

}  // namespace

// Applies the new filter and describes the difference as removed and inserted rows, where a Reset
// would make the tree start over.
void ProjectPanelViewController::filterOutlineView()
{
    // The old filter text and the set of shown projects must be saved now, because
    // rebuildVisibleProjects overwrites both.
    const std::string oldFolded = caseFolded(m_shownFilter);
    const bool oldEmpty = m_shownFilter.empty();
    const std::unordered_set<const QEProject*> before = [this] {
        std::unordered_set<const QEProject*> shown;
        for (const auto& p : m_projects)
            shown.insert(p.get());
        return shown;
    }();
    rebuildVisibleProjects();
    const std::unordered_set<const QEProject*> after = [this] {
        std::unordered_set<const QEProject*> shown;
        for (const auto& p : m_projects)
            shown.insert(p.get());
        return shown;
    }();
    // The tree learns the rows a filter takes out, then those it brings in, level by level; a
    // project that comes brings its rows along.
    auto tell = [this](const NavigatorItem& parent, std::pair<IndexSet, IndexSet> rows) {
        if (!rows.first.empty())
            notifyChanged({NavigatorChange::Kind::Removed, parent, std::move(rows.first)});
        if (!rows.second.empty())
            notifyChanged({NavigatorChange::Kind::Inserted, parent, std::move(rows.second)});
    };
    const auto& all = m_allProjects.projects();
    tell(nullptr, filterRows(
                      all.size(), [&](std::size_t i) { return before.count(all[i].get()) > 0; },
                      [&](std::size_t i) { return after.count(all[i].get()) > 0; }, 1));
    // The folders already carry the new filter by this time, so passing the old one is worked out
    // again from the names.
    auto wasPassing = [&](const QEObject& child) { return oldEmpty || containsFolded(child.name(), oldFolded); };
    for (const auto& project : all) {
        // A project that was not there before brings its rows along, and one that went takes them
        // with it. Reporting their children separately would describe rows the tree does not have.
        if (!before.count(project.get()) || !after.count(project.get()))
            continue;
        const auto& apis = project->apis()->allChildren();
        tell(project->apis(), filterRows(
                                  apis.size(), [&](std::size_t i) { return wasPassing(*apis[i]); },
                                  [&](std::size_t i) { return project->apis()->passesFilter(*apis[i]); }, 0));
        const auto& beans = project->beans()->allChildren();
        tell(project->beans(), filterRows(
                                   beans.size(), [&](std::size_t i) { return wasPassing(*beans[i]); },
                                   [&](std::size_t i) { return project->beans()->passesFilter(*beans[i]); }, 0));
    }
    // Every row is shown expanded, so each match is in sight.
    for (const auto& project : m_projects) {
        // m_fromAutoExpand is not set here, so these expansions are also written to the flags of
        // the shown projects.
        expandItem(project);
        if (!project->apis()->children().empty())
            expandItem(project->apis());
        if (!project->beans()->children().empty())
            expandItem(project->beans());
    }
    // Comes after the expansion: a selected item whose folder was just opened counts as having a
    // row and stays selected.
    pruneSelection();
}

// ---------------------------------------------------------------- context menu and commands

std::vector<ProjectPanelViewController::MenuEntry> ProjectPanelViewController::contextMenu(const NavigatorItem& item,
                                                                                           bool onRow)
{
    // Kept for runMenuCommand, which is called later without an item. On the empty area it becomes
    // null, and the Api and Bean commands then have no project to add to.
    m_menuItem = onRow ? item : nullptr;
    const MenuEntry addProject{"Add Project", MenuCommand::AddProject};
    const MenuEntry addApi{"Add Api", MenuCommand::AddApi};
    const MenuEntry addBean{"Add Bean", MenuCommand::AddBean};
    const MenuEntry separator{"", std::nullopt};
    if (!onRow || !item) {
        // The empty area, and the header row, which offers the same.
        m_menuType = 0;
        return {addProject};
    }
    // A closed row is opened as its menu appears, so the user sees the children the commands are
    // about.
    if (isExpandable(item) && !isExpanded(item))
        expandItem(item);
    switch (kindOf(item)) {
        case NavigatorKind::Project:
            m_menuType = 1;
            return {addProject, addApi, addBean, separator, {"Remove Project", MenuCommand::Remove}};
        case NavigatorKind::ApiFolder:
            m_menuType = 2;
            return {addApi};
        case NavigatorKind::BeanFolder:
            m_menuType = 3;
            return {addBean};
        case NavigatorKind::Api:
            m_menuType = 4;
            return {addApi, separator, {"Remove Api", MenuCommand::Remove}};
        case NavigatorKind::Bean:
            m_menuType = 5;
            return {addBean, separator, {"Remove Bean", MenuCommand::Remove}};
        case NavigatorKind::Header:
            break;
    }
    m_menuType = 0;
    return {addProject};
}

void ProjectPanelViewController::runMenuCommand(MenuCommand command)
{
    switch (command) {
        case MenuCommand::AddProject:
            addProjectFromMenu();
            break;
        case MenuCommand::AddApi:
            addApiFromMenu();
            break;
        case MenuCommand::AddBean:
            addBeanFromMenu();
            break;
        case MenuCommand::Remove:
            removeFromMenu();
            break;
    }
}

// Enables the menu bar's commands by the primary item. The kinds accepted here match those
// addApiTo and addBeanTo accept; change them together, or an enabled command will do nothing.
bool ProjectPanelViewController::projectMenuValidate(int tag) const
{
    const NavigatorKind kind = m_primary ? kindOf(m_primary) : NavigatorKind::Header;
    switch (tag) {
        case kMenuAddProject:
            return true;
        case kMenuAddApi:
            return m_primary &&
                   (kind == NavigatorKind::Project || kind == NavigatorKind::ApiFolder || kind == NavigatorKind::Api);
        case kMenuAddBean:
            return m_primary &&
                   (kind == NavigatorKind::Project || kind == NavigatorKind::BeanFolder || kind == NavigatorKind::Bean);
        default:
            return false;
    }
}

void ProjectPanelViewController::addProjectFromMenu()
{
    auto project = std::make_shared<QEProject>();
    project->setExpanded(true);
    // The name, the list reference and the row index are set before the insertion, so that whoever
    // hears of the new project finds it complete. The row index is the count before the insertion,
    // which is the place at the end.
    project->setName(m_allProjects.newProjectNameByName("NewProject"));
    project->setAllProjectsRefs(&m_allProjects);
    project->setRowIndex(static_cast<std::int64_t>(m_allProjects.rowCount()));
    m_allProjects.insertProjects({project});
    // A filter may keep the new project out of the tree. It exists all the same, but there is no
    // row to select or to edit the name in.
    if (!hasRow(project))
        return;
    expandItem(project);
    selectItems({project});
    // The row two below the project, so that both of its folders show.
    notifyChanged({NavigatorChange::Kind::ScrollTo, project->beans()});
    notifyChanged({NavigatorChange::Kind::EditName, project});
}

// Adds a default Api to the project the item belongs to; the project itself, its Api folder or any
// of its Apis will do as the starting point. Other kinds are ignored.
void ProjectPanelViewController::addApiTo(const NavigatorItem& item)
{
    auto project = projectOf(item);
    const NavigatorKind kind = kindOf(item);
    if (!project || (kind != NavigatorKind::Project && kind != NavigatorKind::ApiFolder && kind != NavigatorKind::Api))
        return;
    const auto& folder = project->apis();
    expandItem(project);
    auto api = folder->defaultApi();
    // Taken from the unfiltered list, since row indexes count hidden children as well: with three
    // Apis, the new one gets index 3.
    api->setRowIndex(static_cast<std::int64_t>(folder->allChildren().size()));
    project->insertApis({api});
    // The folder is opened after the insertion because an empty folder is not expandable. This
    // must also precede the hasRow test, which fails for children of a closed folder.
    expandItem(folder);
    if (!hasRow(api))
        return;
    selectItems({api});
    notifyChanged({NavigatorChange::Kind::EditName, api});
    notifyChanged({NavigatorChange::Kind::ScrollTo, api});
}

// Works as addApiTo does, in the Bean folder. Here an Api or the Api folder is refused, although
// both lead to a project.
void ProjectPanelViewController::addBeanTo(const NavigatorItem& item)
{
    auto project = projectOf(item);
    const NavigatorKind kind = kindOf(item);
    if (!project ||
        (kind != NavigatorKind::Project && kind != NavigatorKind::BeanFolder && kind != NavigatorKind::Bean))
        return;
    const auto& folder = project->beans();
    expandItem(project);
    auto bean = folder->defaultBean();
    bean->setRowIndex(static_cast<std::int64_t>(folder->allChildren().size()));
    project->insertBeans({bean});
    expandItem(folder);
    if (!hasRow(bean))
        return;
    // projectBeansChanged does not select inserted Beans, so the new one is selected here, before
    // its name is opened for editing.
    selectItems({bean});
    notifyChanged({NavigatorChange::Kind::EditName, bean});
    notifyChanged({NavigatorChange::Kind::ScrollTo, bean});
}

void ProjectPanelViewController::addApiFromMenu()
{
    // The context menu works on the row that was clicked, which need not be selected; the top menu
    // commands below work on the primary item.
    addApiTo(m_menuItem);
}

void ProjectPanelViewController::addBeanFromMenu()
{
    addBeanTo(m_menuItem);
}

void ProjectPanelViewController::addApiFromTopMenu()
{
    addApiTo(m_primary);
}

void ProjectPanelViewController::addBeanFromTopMenu()
{
    addBeanTo(m_primary);
}

void ProjectPanelViewController::addButtonAction()
{
    // The button adds a sibling of what is selected. A selected project therefore gets another
    // project next to it, not an Api inside it, and so does an empty selection.
    switch (m_primary ? kindOf(m_primary) : NavigatorKind::Header) {
        case NavigatorKind::ApiFolder:
        case NavigatorKind::Api:
            addApiFromTopMenu();
            break;
        case NavigatorKind::BeanFolder:
        case NavigatorKind::Bean:
            addBeanFromTopMenu();
            break;
        default:
            addProjectFromMenu();
            break;
    }
}

void ProjectPanelViewController::removeButtonAction()
{
    // Returns without a question when nothing is selected, unlike deleteSelection, which asks
    // first.
    if (m_selection.empty())
        return;
    if (confirmDelete())
        removeTargets(m_selection, true);
}

bool ProjectPanelViewController::confirmDelete()
{
    return host().runAlert(Alert::confirm("Are you sure to delete the item?")) == 0;
}

void ProjectPanelViewController::removeFromMenu()
{
    // Clicking inside the selection removes all of it, while clicking an item outside removes just
    // that item and leaves the selection out of it. The targets are copied, so what is removed is
    // what was selected when the command began.
    std::vector<NavigatorItem> targets = m_selection;
    if (m_menuItem && !contains(targets, m_menuItem))
        targets = {m_menuItem};
    if (!confirmDelete())
        return;
    removeTargets(targets, true);
}

// Removes the targets that share the kind of the first one; others are passed over. Removal of
// projects and Apis picks its next selection in projectsChanged and projectApisChanged, but for
// Beans the choice is made here and depends on `selectNeighbourBean`.
void ProjectPanelViewController::removeTargets(const std::vector<NavigatorItem>& targets, bool selectNeighbourBean)
{
    if (targets.empty())
        return;
    const NavigatorKind kind = kindOf(targets.front());
    switch (kind) {
        case NavigatorKind::Project: {
            ProjectList projects;
            // The targets are copied into a list of their own before the model is touched:
            // `targets` can be m_selection itself, which the handlers of the removal change. It
            // must not be read after the removal.
            for (const auto& t : targets)
                if (kindOf(t) == kind)
                    projects.push_back(std::static_pointer_cast<QEProject>(t));
            m_allProjects.removeProjects(projects);
            break;
        }
        case NavigatorKind::Api: {
            // The whole list is removed from the first target's project, which fits because
            // acceptSelection keeps a selection of several Apis inside one project.
            auto project = projectOf(targets.front());
            if (!project)
                return;
            ApiList apis;
            for (const auto& t : targets)
                if (kindOf(t) == kind)
                    apis.push_back(std::static_pointer_cast<QEApi>(t));
            project->removeApis(apis);
            break;
        }
        case NavigatorKind::Bean: {
            auto project = projectOf(targets.front());
            if (!project)
                return;
            BeanList beans;
            for (const auto& t : targets)
                if (kindOf(t) == kind)
                    beans.push_back(std::static_pointer_cast<QEBean>(t));
            // Looked up before the removal, as the Beans cannot be found in the list afterwards.
            // neighbourAfterRemoval needs these old positions.
            const IndexSet positions = QEObject::indexesForObjects(beans, project->beans()->allChildren());
            project->removeBeans(beans);
            if (!selectNeighbourBean)
                break;
            auto next = neighbourAfterRemoval(project->beans()->allChildren(), positions);
            // The neighbour comes from the full list and may be hidden by the filter; then no
            // other Bean is selected in its place.
            if (next && hasRow(next))
                selectItems({next});
            break;
        }
        default:
            // Folders and the header are never removed.
            break;
    }
}

bool ProjectPanelViewController::renameItem(const NavigatorItem& item, const std::string& text)
{
    if (!isNameEditable(item))
        return false;
    // The model refuses an empty or taken name and says why; nothing changes, and the row shows
    // the name it keeps.
    if (auto refused = item->setValue(text, "name")) {
        host().runAlert(Alert::notice(refused->message));
        notifyChanged({NavigatorChange::Kind::Item, item});
        return false;
    }
    // True only if the item now carries exactly this text, so a caller also notices when another
    // name was stored.
    return item->name() == text;
}

// ---------------------------------------------------------------- clipboard

void ProjectPanelViewController::copySelection()
{
    if (m_selection.empty())
        return;
    std::vector<JsonValue> forms;
    // One form per selected item, in the order of the rows, since m_selection is kept sorted.
    forms.reserve(m_selection.size());
    for (const auto& item : m_selection)
        forms.push_back(QEClipboard::copyForm(*item));
    host().setClipboardText(QEClipboard::copyText(std::move(forms)));
}

// Cutting asks no question, as the items are on the clipboard by then. Copying has to come first
// because the removal changes the selection.
void ProjectPanelViewController::cutSelection()
{
    if (m_selection.empty())
        return;
    copySelection();
    removeTargets(m_selection, false);
}

void ProjectPanelViewController::deleteSelection()
{
    // Asked even with nothing selected, so the key always answers the same way.
    if (!confirmDelete())
        return;
    removeTargets(m_selection, false);
}

void ProjectPanelViewController::pasteFromClipboard()
{
    const std::string text = host().clipboardText();
    if (!text.empty())
        addObjectsFromJsonString(text);
}

// Finds the project that pasted Apis go into, from the primary item. A Bean, a Bean folder or an
// empty selection gives null: addObjectsFromJsonString then pastes nothing, while pasteCurlCommand
// makes a new project.
std::shared_ptr<QEProject> ProjectPanelViewController::pasteTargetForApis() const
{
    const NavigatorKind kind = m_primary ? kindOf(m_primary) : NavigatorKind::Header;
    if (kind == NavigatorKind::Project || kind == NavigatorKind::Api || kind == NavigatorKind::ApiFolder)
        return projectOf(m_primary);
    return nullptr;
}

std::shared_ptr<QEProject> ProjectPanelViewController::pasteTargetForBeans() const
{
    const NavigatorKind kind = m_primary ? kindOf(m_primary) : NavigatorKind::Header;
    if (kind == NavigatorKind::Project || kind == NavigatorKind::Bean || kind == NavigatorKind::BeanFolder)
        return projectOf(m_primary);
    return nullptr;
}

// Adds Beans at the end of the project under names not yet taken. `confirmed` is true when the
// caller has already asked about the size, so that the user is not asked twice.
void ProjectPanelViewController::pasteBeans(QEProject& project, BeanList beans, bool confirmed)
{
    if (beans.empty() || (!confirmed && !confirmLargePaste(host(), beans.size(), "Beans")))
        return;
    const std::size_t count = project.beans()->allChildren().size();
    // Both names are checked against the full list, hidden Beans included, and separately, because
    // a Bean can clash in one and not in the other.
    UniqueNames names(project.beans()->allChildren(), "name"), beanNames(project.beans()->allChildren(), "beanName");
    for (std::size_t i = 0; i < beans.size(); ++i) {
        auto& bean = beans[i];
        bean->setName(names.unique(bean->name()));
        bean->setBeanName(beanNames.unique(bean->beanName()));
        bean->setProject(&project);
        // The indexes continue those of the existing Beans: with four present, the pasted ones get
        // 4, 5 and so on.
        bean->setRowIndex(static_cast<std::int64_t>(count + i));
    }
    project.insertBeans(beans);
}

void ProjectPanelViewController::pasteApis(QEProject& project, ApiList apis)
{
    // An empty list returns before any question is asked. The question itself comes before
    // anything is renamed or attached to the project.
    if (apis.empty() || !confirmLargePaste(host(), apis.size(), "Apis"))
        return;
    const std::size_t count = project.apis()->allChildren().size();
    UniqueNames names(project.apis()->allChildren(), "name");
    for (std::size_t i = 0; i < apis.size(); ++i) {
        auto& api = apis[i];
        api->setName(names.unique(api->name()));
        api->setProject(&project);
        api->setRowIndex(static_cast<std::int64_t>(count + i));
    }
    project.insertApis(apis);
}

// Makes an Api from an address, with one parameter for each distinct query key. It is not inserted
// here; that is left to the caller, who gets null if the user declines a large number of
// parameters.
std::shared_ptr<QEApi> ProjectPanelViewController::apiFromAddress(QEProject& project, const std::string& text)
{
    const QEParam::ParsedQuery query = QEParam::parseUrlString(text);
    std::vector<std::string_view> keys;
    if (query.allKeys) {
        // Drops repeated keys but keeps the order of first appearance, so "a=1&b=2&a=3" gives a,
        // then b. The views point into query.allKeys, so `query` has to live as long as `keys` is
        // used.
        std::unordered_set<std::string_view> seen;
        seen.reserve(query.allKeys->size());
        for (const std::string& key : *query.allKeys)
            if (seen.insert(key).second)
                keys.push_back(key);
    }
    if (!confirmLargePaste(host(), keys.size(), "parameters"))
        return nullptr;

    auto api = project.apis()->defaultApi();
    api->setProject(&project);
    // Cuts the query off. Without a question mark find returns npos, and substr then gives the
    // whole text.
    const std::string address = text.substr(0, text.find('?'));
    // An address equal to the project's base URL is not repeated in the Api, which keeps the URL
    // it was made with.
    if (address != project.baseUrl())
        api->setUrl(address);
    const auto& group = api->selectedParamGroup();
    if (keys.empty() || !group)
        return api;
    // The same false goes to params, makeUnnamed and appendParam, so the names are checked against
    // the very list the parameters join.
    UniqueNames names(group->params(false), "name"), paramKeys(group->params(false), "paramKey");
    for (std::string_view keyView : keys) {
        const std::string key(keyView);
        auto param = QEParam::makeUnnamed(false);
        param->setName(names.claim(key));
        param->setParamKey(paramKeys.claim(key));
        param->setParentGroup(group.get());
        auto value = query.values.find(key);
        // A key that was listed without a value still becomes a parameter, with an empty value.
        param->setParamValue(value == query.values.end() ? std::string() : value->second);
        group->appendParam(param, false);
    }
    return api;
}

// Finds out what the text holds and adds it where it belongs. Projects go into the workspace,
// while Apis and Beans need a fitting primary item; text of no known kind is ignored.
void ProjectPanelViewController::addObjectsFromJsonString(const std::string& text)
{
    const std::optional<ClipboardKind> kind = QEClipboard::objectTypeForJsonString(text);
    if (!kind)
        return;
    switch (*kind) {
        case ClipboardKind::ProjectArray:
        case ClipboardKind::Project: {
            auto projects = QEClipboard::objectsForJsonString<QEProject>(text, *kind);
            if (projects.empty() || !confirmLargePaste(host(), projects.size(), "projects"))
                return;
            const std::size_t size = m_allProjects.rowCount();
            // Seeded with the whole workspace and not with m_projects, so a pasted project cannot
            // take the name of one the filter hides.
            UniqueNames names(m_allProjects.projects(), "name");
            for (std::size_t i = 0; i < projects.size(); ++i) {
                projects[i]->setName(names.unique(projects[i]->name()));
                projects[i]->setAllProjectsRefs(&m_allProjects);
                projects[i]->setRowIndex(static_cast<std::int64_t>(size + i));
            }
            m_allProjects.insertProjects(projects);
            return;
        }
        case ClipboardKind::BeanArray:
        case ClipboardKind::Bean:
        case ClipboardKind::BeanFolderArray:
        case ClipboardKind::BeanFolder:
            // A copied folder is pasted as the Beans in it, not as a second folder, because a
            // project has just one.
            if (auto project = pasteTargetForBeans())
                pasteBeans(*project, QEClipboard::objectsForJsonString<QEBean>(text, *kind));
            return;
        case ClipboardKind::ApiArray:
        case ClipboardKind::Api:
        case ClipboardKind::ApiFolderArray:
        case ClipboardKind::ApiFolder:
            if (auto project = pasteTargetForApis())
                pasteApis(*project, QEClipboard::objectsForJsonString<QEApi>(text, *kind));
            return;
        case ClipboardKind::NewBean:
        case ClipboardKind::NewBeanArray: {
            auto project = pasteTargetForBeans();
            if (!project)
                return;
            auto json = parseJson(text);
            if (!json)
                return;
            // A list stands for its elements: the union of their members shows their shape.
            JsonValue storage;
            const JsonValue* object = json->isArray() ? &elementsShape(*json, storage) : &*json;
            // A list of plain values, for instance, has no members to make a Bean from, so nothing
            // is pasted.
            if (!object->isObject())
                return;
            BeanList made;
            QEMappingEngine::createBeanForDictionary(*object, std::nullopt, *project, made);
            // The size question counts the properties of all the Beans made, since one JSON object
            // can turn into few Beans with many properties. pasteBeans is then told that it has
            // been answered.
            std::size_t properties = 0;
            for (const auto& bean : made)
                properties += bean->properties().size();
            if (!confirmLargePaste(host(), properties, "properties"))
                return;
            pasteBeans(*project, std::move(made), true);
            return;
        }
        case ClipboardKind::NewApi:
            if (auto project = pasteTargetForApis())
                if (auto api = apiFromAddress(*project, text))
                    project->insertApis({api});
            return;
        case ClipboardKind::CurlCommand:
            pasteCurlCommand(text);
            return;
        default:
            // Parameters, properties, results and groups belong to the detail views.
            return;
    }
}

void ProjectPanelViewController::pasteCurlCommand(const std::string& text)
{
    ImportOptions options;
    options.sourceName = "The cURL command";
    const ImportResult result = importCurl(text, options);
    // A command that cannot be read is reported before anything reaches the workspace.
    if (!result.ok()) {
        host().runAlert(Alert::notice("The cURL command could not be pasted.", result.error->describe({})));
        return;
    }
    // Into the project in view, else as a project of its own.
    const auto target = pasteTargetForApis();
    mergeImportedProjects(m_allProjects, result.outcome->projects,
                          target ? std::string(target->name()) : std::string());
    // Options that were left out do not stop the import. They are listed, one to a line, after the
    // rest has been merged.
    if (!result.outcome->leftOut.empty()) {
        std::string list;
        for (const auto& line : result.outcome->leftOut)
            list += (list.empty() ? "" : "\n") + line;
        host().runAlert(Alert::notice("Some options of the cURL command were left out.", list));
    }
}

// ---------------------------------------------------------------- reactions to the model

template <class Folder, class Child>
void ProjectPanelViewController::folderRowsChanged(const Folder& folder,
                                                   const std::vector<std::shared_ptr<Child>>& changed,
                                                   const IndexSet& positions, ChangeOperation operation)
{
    // Translates changed positions of a folder's full list into rows of the tree. The walk below
    // needs `positions` in ascending order and, for a removal, `changed` in the same order, which
    // is what removedInOrder provides.
    const NavigatorItem parent = std::const_pointer_cast<Folder>(folder.template self<Folder>());
    if (operation == ChangeOperation::Reload) {
        notifyChanged({NavigatorChange::Kind::Reset, nullptr});
        return;
    }
    const bool insert = operation == ChangeOperation::Insert;
    const auto kind = insert ? NavigatorChange::Kind::Inserted : NavigatorChange::Kind::Removed;
    // Without a filter each child has a row, so positions and rows are the same numbers.
    if (folder.filterKeyword().empty()) {
        notifyChanged({kind, parent, positions});
        return;
    }
    // Filtered: a changed position's row counts the shown children before it, in the list as it
    // is after an insertion or as it was before a removal (the removed children at their
    // positions among those that stayed).
    const auto& all = folder.allChildren();
    IndexSet rows;
    std::size_t shown = 0;
    std::size_t k = 0;
    std::size_t stayed = 0;
    // For a removal the list is walked at its former length, so the removed children are added
    // back to those that stayed.
    const std::size_t size = insert ? all.size() : all.size() + positions.size();
    // If a removed child could not be identified, there is no telling whether it had a row, so the
    // tree is read anew.
    if (!insert && changed.size() != positions.size()) {
        notifyChanged({NavigatorChange::Kind::Reset, nullptr});
        return;
    }
    // Take A to E with a filter passing A, C and D, and B and D removed, at positions 1 and 3. The
    // walk counts A, passes over B, counts C, and reports row 2 for D, the row it had among A, C,
    // D. `stayed` steps through the remaining children, `k` through the removed ones.
    for (std::size_t i = 0; i < size && k < positions.size(); ++i) {
        const bool atChange = i == positions[k];
        const Child& child = insert || atChange ? *(insert ? all[i] : changed[k]) : *all[stayed];
        const bool passes = folder.passesFilter(child);
        if (atChange) {
            // The row is noted before `shown` goes up, so it counts the visible children in front
            // of this one, earlier changed ones included.
            if (passes)
                rows.push_back(shown);
            ++k;
        } else if (!insert) {
            ++stayed;
        }
        if (passes)
            ++shown;
    }
    if (!rows.empty())
        notifyChanged({kind, parent, std::move(rows)});
}

void ProjectPanelViewController::projectsChanged(const ProjectRootChangedNotification& n)
{
    // Notifications from other project lists arrive here as well and do not concern this tree.
    if (n.list != &m_allProjects)
        return;
    // A removed project is gone from m_projects after the rebuild, so its former row can be found
    // in this copy alone.
    const ProjectList before = m_projects;
    rebuildVisibleProjects();
    if (n.operation == ChangeOperation::Reload) {
        notifyChanged({NavigatorChange::Kind::Reset, nullptr});
    } else if (m_searchText.empty()) {
        // The positions count the header row, as the tree's rows do.
        const auto kind =
            n.operation == ChangeOperation::Insert ? NavigatorChange::Kind::Inserted : NavigatorChange::Kind::Removed;
        notifyChanged({kind, nullptr, n.indexSet});
    } else {
        // Filtered: the rows of the changed projects among those shown.
        const bool insert = n.operation == ChangeOperation::Insert;
        const ProjectList& shown = insert ? m_projects : before;
        std::unordered_set<const QEObject*> changed;
        for (const auto& p : n.projects)
            changed.insert(p.get());
        IndexSet rows;
        for (std::size_t i = 0; i < shown.size(); ++i)
            if (changed.count(shown[i].get()))
                rows.push_back(i + 1);
        if (!rows.empty())
            notifyChanged({insert ? NavigatorChange::Kind::Inserted : NavigatorChange::Kind::Removed, nullptr, rows});
    }
    if (n.operation == ChangeOperation::Insert) {
        std::vector<NavigatorItem> inserted(n.projects.begin(), n.projects.end());
        // Projects hidden by the filter are not selected. If none of the new ones has a row,
        // control passes on to pruneSelection and the old selection stays where it can.
        std::erase_if(inserted, [this](const NavigatorItem& p) { return !hasRow(p); });
        if (!inserted.empty()) {
            selectItems(inserted);
            return;
        }
    } else if (n.operation == ChangeOperation::Remove) {
        // The indexes count the header row; the neighbour rule works on project positions.
        IndexSet positions;
        // Rows 2 and 3 become project positions 1 and 2. With four projects before,
        // neighbourAfterRemoval then computes 2 + 1 - 2 = 1 and finds the former last project. The
        // test keeps row 0, the header, from wrapping around below zero.
        for (std::size_t row : n.indexSet)
            if (row > 0)
                positions.push_back(row - 1);
        if (auto next = neighbourAfterRemoval(m_allProjects.projects(), positions); next && hasRow(next)) {
            selectItems({next});
            return;
        }
    }
    pruneSelection();
}

// Returns true when nothing is left to report inside the project's folders, because the whole
// project came, went or is not shown. False means it was shown before and still is, and the caller
// has to report the changed children.
bool ProjectPanelViewController::projectRowChanged(const std::shared_ptr<QEProject>& project)
{
    // Under a filter a project shows while it or one of its children matches: a change of its
    // children may bring it in or take it out as a whole.
    const ProjectList before = m_projects;
    rebuildVisibleProjects();
    const auto wasAt = std::find(before.begin(), before.end(), project);
    const auto isAt = std::find(m_projects.begin(), m_projects.end(), project);
    // Both sides agree when the project was shown before and after, or neither time. The result
    // then separates the two: false if it is shown, true if it is hidden.
    if ((wasAt == before.end()) == (isAt == m_projects.end()))
        return isAt == m_projects.end();
    if (wasAt != before.end())
        notifyChanged(
            {NavigatorChange::Kind::Removed, nullptr, {static_cast<std::size_t>(wasAt - before.begin()) + 1}});
    else
        notifyChanged(
            {NavigatorChange::Kind::Inserted, nullptr, {static_cast<std::size_t>(isAt - m_projects.begin()) + 1}});
    return true;
}

void ProjectPanelViewController::projectApisChanged(const ProjectApisChangedNotification& n)
{
    if (!n.project)
        return;
    // The rows are reported before the selection changes below, so the tree knows a new Api by the
    // time it is told to select it.
    if (!projectRowChanged(n.project))
        folderRowsChanged(*n.project->apis(), removedInOrder(n.apis, n.indexSet, n.operation), n.indexSet, n.operation);
    if (n.operation == ChangeOperation::Insert) {
        std::vector<NavigatorItem> shown;
        for (const auto& api : n.apis)
            if (hasRow(api))
                shown.push_back(api);
        if (!shown.empty()) {
            selectItems(shown);
            return;
        }
    } else if (n.operation == ChangeOperation::Remove) {
        // The neighbour is sought in the full list. If there is none, or the filter or a closed
        // folder hides it, the selection is merely reduced to what still has a row.
        auto next = neighbourAfterRemoval(n.project->apis()->allChildren(), n.indexSet);
        if (next && hasRow(next)) {
            selectItems({next});
            return;
        }
    }
    pruneSelection();
}

void ProjectPanelViewController::projectBeansChanged(const ProjectBeansChangedNotification& n)
{
    // Mapping changes come without a project; they change no row.
    if (!n.hasObject())
        return;
    if (!projectRowChanged(n.project))
        folderRowsChanged(*n.project->beans(), removedInOrder(n.beans, n.indexSet, n.operation), n.indexSet,
                          n.operation);
    // No Bean is selected here after an insertion or a removal. addBeanTo and removeTargets do
    // that themselves where it is wanted, so pasted or cut Beans leave the rest of the selection
    // alone.
    pruneSelection();
}

void ProjectPanelViewController::apiChildrenChanged(const ApiChildrenChangedNotification& n)
{
    if (n.operation != ChangeOperation::Insert && n.operation != ChangeOperation::Remove)
        return;
    // Brings the selection to the Api whose children came or went. If it is primary already,
    // nothing is done, which also keeps a selection of several Apis intact.
    if (n.api && n.api != m_primary && hasRow(n.api))
        selectItems({n.api});
}

void ProjectPanelViewController::beanChildrenChanged(const BeanChildrenChangedNotification& n)
{
    if (n.operation != ChangeOperation::Insert && n.operation != ChangeOperation::Remove)
        return;
    // While an Api is primary, or nothing is, changes inside a Bean do not move the selection, so
    // the user is not carried away from the Api at hand.
    if (!m_primary || kindOf(m_primary) == NavigatorKind::Api)
        return;
    if (n.bean && n.bean != m_primary && hasRow(n.bean))
        selectItems({n.bean});
}

}  // namespace vantor
