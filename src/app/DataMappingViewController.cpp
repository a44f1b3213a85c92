/*
 * Drives a view that lists an Api's JSON fields beside the Bean fields they map to, together with
 * its response page, log, find and mapping commands. Notifications about the shown Api and its
 * project's Beans lead through scheduleTrees and ensureTrees to landTrees, which swaps m_trees,
 * either at once or when a background build reports back. Expanded rows, selection and matches are
 * row numbers into m_trees, so they must be reset or translated whenever it is replaced. Expansion
 * and scroll position are kept in the selected result as visible row numbers and text, and read
 * back on each landing. Background and posted work returns through a weak copy of m_self, and
 * mapping commands run only on trees of the current revision.
 */
#include "DataMappingViewController.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <unordered_map>

#include "json/JsonReader.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/QEMappingEngine.h"
#include "model/QEApiResult.h"
#include "model/QEProject.h"
#include "network/ApiRun.h"
#include "runtime/AppContext.h"
#include "runtime/Dispatcher.h"
#include "util/Format.h"

namespace vantor {

namespace {

constexpr RgbColor grey(int level)
{
    return RgbColor{level, level, level};
}
constexpr RgbColor kText = grey(33);
constexpr RgbColor kBeanName = grey(100);
constexpr RgbColor kFaint = grey(188);
constexpr RgbColor kLightGrey = grey(211);
constexpr RgbColor kFromProperty{122, 49, 0};
constexpr RgbColor kLinked{0, 150, 60};
constexpr RgbColor kFailed{200, 30, 40};
// A cell shows at most this much of a value; the value window shows more and saves all of it.
constexpr std::size_t kCellValueLimit = 2000;
// Find runs on the main thread below this many rows.
constexpr std::size_t kBackgroundFindFrom = 200000;

// The Bean test comes first, so a Bean that shares its name with one of the types below still gets
// the Bean icon. An unknown type gives an empty name, which leaves the cell without an icon.
std::string typeIcon(std::string_view type, bool beanType)
{
    if (beanType)
        return "symbol_bean";
    if (type == "Empty")
        return "symbol_empty";
    if (type == "Null")
        return "symbol_null";
    if (type == "String")
        return "symbol_string";
    if (type == "Number")
        return "symbol_number";
    if (type == "Object")
        return "symbol_object";
    if (type == "Array")
        return "symbol_array";
    return {};
}

}  // namespace

// m_trees starts as empty trees rather than null, so the row methods can use it before an Api is
// shown. m_self is a shared pointer to the plain `this`: callbacks hold it weakly and can tell
// whether the controller still exists.
DataMappingViewController::DataMappingViewController(UiHost& host)
    : ViewController(host), m_trees(FieldTrees::empty(0)), m_self(std::make_shared<DataMappingViewController*>(this))
{
    m_response.display = DisplayText::fromPlainText({});
    observe<ApiSelectionChangedNotification>([this](const auto& n) { apiSelectionChanged(n); });
    observe<ApiResultSelectionChangedNotification>([this](const auto& n) { resultSelectionChanged(n); });
    observe<ApiFieldTreesChangedNotification>([this](const auto& n) { treesChanged(n); });
    observe<BeanChildrenChangedNotification>([this](const auto&) { beansChanged(); });
    observe<ProjectBeansChangedNotification>([this](const auto&) { beansChanged(); });
    observe<ProjectMappingChangedNotification>([this](const auto&) { beansChanged(); });
    observe<ApiParseFailedNotification>([this](const auto&) { tabAction(false); });
    observe<ApiRequestFinishedNotification>([this](const ApiRequestFinishedNotification& n) {
        if (n.api && n.api == m_api) {
            // The run reset the stored position; the new trees land at it.
            reloadResponseString();
            notifyChanged({DataMappingChange::Kind::Log});
            reloadTables();
        }
    });
    observe<ApiStatusChangedNotification>([this](const ApiStatusChangedNotification& n) {
        if (n.api && n.api == m_api) {
            notifyChanged({DataMappingChange::Kind::Log});
            commandsChanged();
            // Without a window's Run command, Run follows the shown Api's status itself.
            if (!m_runEnabled)
                runCommandChanged();
        }
    });
    observe<ObjectValueChangedNotification>([this](const ObjectValueChangedNotification& n) {
        // A renamed Api, another address or base URL: the bar names the Api and its address.
        if (m_api && (n.className == "QEApi" || n.className == "QEProject"))
            notifyChanged({DataMappingChange::Kind::Title});
        // A Bean's class name or a property shows in the bean-side tree.
        if (n.className == "QEBean" || n.className == "QEProperty")
            beansChanged();
    });
    // Removing the shown Api empties the view, which also drops the view's own reference to it and
    // releases its trees. Other operations, and removals of other Apis, change nothing here.
    observe<ProjectApisChangedNotification>([this](const ProjectApisChangedNotification& n) {
        if (m_api && n.operation == ChangeOperation::Remove &&
            std::find(n.apis.begin(), n.apis.end(), m_api) != n.apis.end())
            showApi(nullptr);
    });
}

// m_self goes first: from then on a posted or background callback fails to lock it and returns
// without touching the controller. Only then is the Api's build cancelled.
DataMappingViewController::~DataMappingViewController()
{
    m_self.reset();
    if (m_api)
        ApiFieldTrees::of(*m_api).cancelBuilds();
}

// ---------------------------------------------------------------- the Api shown

void DataMappingViewController::apiSelectionChanged(const ApiSelectionChangedNotification& n)
{
    // A selection without an Api leaves the last one on show; showApi(nullptr) is reached through
    // the removal of the shown Api instead.
    if (n.api)
        showApi(n.api);
}

// Accepts null, which empties the view, and also the Api already shown: then its trees are kept
// and only the view's state starts over, to be restored from the selected result when the trees
// land.
void DataMappingViewController::showApi(std::shared_ptr<QEApi> api)
{
    if (m_api) {
        ApiFieldTrees::of(*m_api).cancelBuilds();
        // The trees of the Api left behind are built again when it is shown again; kept, the
        // trees of every Api ever shown would pile up for the rest of the session.
        if (m_api != api)
            ApiFieldTrees::of(*m_api).release();
    }
    // The running search and the row state belong to the old trees. They are cleared before the
    // first notice goes out, so a listener that reads the view during it finds no row numbers from
    // the previous Api.
    m_search.cancel();
    m_api = std::move(api);
    m_trees = FieldTrees::empty(0);
    m_expanded.clear();
    m_selected = kNoFieldRow;
    m_yOffset = 0;
    m_matches.clear();
    m_matchIndex = 0;
    notifyChanged({DataMappingChange::Kind::Api});
    reloadResponseString();
    notifyChanged({DataMappingChange::Kind::Log});
    // With an Api, ensureTrees sends the next notice itself, Trees if the rows land at once or
    // Building if they are built in the background. Without one there is nothing to build, so the
    // empty trees are announced here.
    if (m_api)
        ensureTrees();
    else
        notifyChanged({DataMappingChange::Kind::Trees});
    commandsChanged();
}

// A result of another Api switches the view to that Api, and showApi does the rest. For the shown
// Api, or a notice that names none, rows and response are reloaded in place.
void DataMappingViewController::resultSelectionChanged(const ApiResultSelectionChangedNotification& n)
{
    if (n.api && n.api != m_api) {
        showApi(n.api);
        return;
    }
    if (!m_api)
        return;
    reloadTables();
    reloadResponseString();
}

void DataMappingViewController::treesChanged(const ApiFieldTreesChangedNotification& n)
{
    if (n.api && n.api == m_api)
        scheduleTrees();
}

void DataMappingViewController::beansChanged()
{
    // The trees know they are due (the project's Beans moved on); the view shows the new ones.
    if (m_api)
        scheduleTrees();
}

std::shared_ptr<QEApiResult> DataMappingViewController::selectedResult() const
{
    return m_api ? m_api->selectedResult() : nullptr;
}

QEProject* DataMappingViewController::project() const
{
    return m_api ? m_api->project() : nullptr;
}

// ---------------------------------------------------------------- building the trees

bool DataMappingViewController::treesAreCurrent() const
{
    // False without an Api. Otherwise it compares the revision on show with the Api's latest, so
    // it turns false as soon as a newer revision is due, while the old rows are still displayed.
    return m_api && m_trees->revision() == ApiFieldTrees::of(*m_api).revision();
}

void DataMappingViewController::scheduleTrees()
{
    // A command posts many changes; the trees are built once, when the command is over.
    if (m_treesScheduled)
        return;
    m_treesScheduled = true;
    std::weak_ptr<DataMappingViewController*> self = m_self;
    AppContext::current().dispatcher().post([self] {
        // The flag is cleared before the trees are built, so that a change posted while they land
        // can schedule another turn. Three notifications from one command thus lead to one call of
        // ensureTrees, and a fourth during landing to a second.
        if (auto me = self.lock()) {
            (*me)->m_treesScheduled = false;
            (*me)->ensureTrees();
        }
    });
}

// Does nothing if the rows shown are up to date. Trees that are ready, or whose body is under
// kBackgroundBuildFrom, land before this returns; for others the old rows stay until treesBuilt,
// so callers must not expect current trees afterwards.
void DataMappingViewController::ensureTrees()
{
    if (!m_api || treesAreCurrent())
        return;
    ApiFieldTrees& trees = ApiFieldTrees::of(*m_api);
    if (trees.isCurrent() || trees.bodySize() < kBackgroundBuildFrom) {
        // The trees taken on the next line replace whatever a running build would deliver, so that
        // build is stopped first.
        trees.cancelBuilds();
        landTrees(trees.trees());
        return;
    }
    std::weak_ptr<DataMappingViewController*> self = m_self;
    // The Api is held weakly: the owner keeps this callback, and the Api keeps the owner.
    std::weak_ptr<QEApi> api = m_api;
    // The comparison with m_api keeps trees built for an Api that was left in the meantime from
    // landing under the one now shown.
    trees.buildInBackground(AppContext::current().sharedDispatcher(), [self, api](const FieldTreesPtr& built) {
        auto me = self.lock();
        if (me && api.lock() == (*me)->m_api)
            (*me)->treesBuilt(built);
    });
    notifyChanged({DataMappingChange::Kind::Building});
    commandsChanged();
}

// Example: revision 4 is shown, the build delivers 5, and the Api has reached 6. 5 lands because
// it is newer than 4, then scheduleTrees asks for 6. A null result lands nothing and only
// refreshes the building state.
void DataMappingViewController::treesBuilt(const FieldTreesPtr& built)
{
    // Newer than what shows: it lands even when the Api moved on meanwhile (the next build
    // follows at once).
    if (built && built->revision() > m_trees->revision())
        landTrees(built);
    if (built && !treesAreCurrent())
        scheduleTrees();
    // While another build is already running the building state has not ended, so this notice
    // waits for that build's own call.
    if (!isBuilding()) {
        notifyChanged({DataMappingChange::Kind::Building});
        commandsChanged();
    }
}

std::string DataMappingViewController::treesNotice() const
{
    return m_trees->outOfMemory() ? notEnoughMemoryText(m_trees->unreadBytes()) : std::string();
}

bool DataMappingViewController::isBuilding() const
{
    return m_api && ApiFieldTrees::of(*m_api).isBuilding();
}

unsigned DataMappingViewController::buildProgress() const
{
    return m_api ? ApiFieldTrees::of(*m_api).buildProgress() : 0;
}

bool DataMappingViewController::isPreparingResponse() const
{
    return m_responseWork.isRunning();
}

bool DataMappingViewController::isFinding() const
{
    return m_search.isRunning();
}

// Runs the run loop until nothing is left to do, so posted callbacks execute inside this call and
// may change the view. Without a run loop it returns at once, whether or not work is pending.
void DataMappingViewController::waitForBackgroundWork()
{
    RunLoop* loop = AppContext::current().runLoop();
    if (!loop)
        return;
    // All sources are asked again on each turn because one can start another: a scheduled turn may
    // begin a build, whose trees on landing may begin a search.
    auto busy = [&] {
        return m_treesScheduled || m_search.hasPending() || m_responseWork.hasPending() || loop->pending() > 0 ||
               (m_api && ApiFieldTrees::of(*m_api).hasPendingBuilds());
    };
    while (busy())
        loop->runOnce(std::chrono::milliseconds(20));
}

// Also called with m_trees itself, to read the stored state again; taking the pointer by value
// keeps that case sound when it is moved back into the member. Null lands as empty trees.
void DataMappingViewController::landTrees(FieldTreesPtr trees)
{
    // Must be read before the swap, since the visible number is worked out from the old trees and
    // the old expansion.
    const std::optional<std::size_t> selectedNumber =
        m_selected == kNoFieldRow ? std::nullopt : visibleNumberOfRow(m_selected);
    m_trees = trees ? std::move(trees) : FieldTrees::empty(0);
    m_expanded.clear();
    m_selected = kNoFieldRow;
    // Comes before the selection is put back, because a visible number means a row only together
    // with the expansion. A selection at number 7 is dropped if the restored list has 5 rows.
    restoreExpansion();
    // The row that was selected keeps its place in the list, as far as the new trees reach.
    if (selectedNumber && *selectedNumber < visibleRowCount())
        m_selected = rowAtVisibleNumber(*selectedNumber);
    m_matches.clear();
    m_matchIndex = 0;
    notifyChanged({DataMappingChange::Kind::Trees});
    // A body that is not JSON shows on the response page. One there was no memory to read
    // stays on this page, which says so.
    if (const auto result = selectedResult();
        result && !m_trees->isJson() && !m_trees->outOfMemory() && !result->responseBody().empty())
        tabAction(false);
    // Old matches are row numbers of the old trees, so an active search text is searched again.
    // Its first match then takes over the selection restored above. The text is passed as a copy
    // because find() assigns to m_findText.
    if (!m_findText.empty())
        find(std::string(m_findText));
    commandsChanged();
}

// With current trees this lands the same ones again. That is not wasted: landTrees reads the
// expansion and scroll position of the selected result, which may be another result than before.
void DataMappingViewController::reloadTables()
{
    if (!m_api)
        return;
    if (treesAreCurrent())
        landTrees(m_trees);
    else
        ensureTrees();
}

// Each stored item is a visible row number, looked up in the list as expanded so far, so the items
// must be in ascending order. With "0" and "2" and a first row of 3 children, opening row 0 puts
// its children at 1 to 3, and 2 then means its second child.
void DataMappingViewController::restoreExpansion()
{
    m_yOffset = 0;
    const auto result = selectedResult();
    if (!result)
        return;
    if (result->lastResultYOffset())
        m_yOffset = std::strtod(result->lastResultYOffset()->c_str(), nullptr);
    // Text that is no number reads as 0; infinite, NaN and negative positions are set to 0 as
    // well, so m_yOffset stays finite and not negative.
    if (!std::isfinite(m_yOffset) || m_yOffset < 0)
        m_yOffset = 0;
    m_fromAutoExpand = true;
    for (const std::string& item : result->expandedItems()) {
        char* end = nullptr;
        const long number = std::strtol(item.c_str(), &end, 10);
        // Items without leading digits, negative ones and those past the end of the current list
        // are skipped, which happens when a newer response has fewer rows.
        if (end == item.c_str() || number < 0 || static_cast<std::size_t>(number) >= visibleRowCount())
            continue;
        const FieldRow row = rowAtVisibleNumber(static_cast<std::size_t>(number));
        // Rows without children are left out, a rule rowExpansionChanged keeps too: m_expanded
        // holds only rows that have something to show.
        if (row != kNoFieldRow && m_trees->childRowCount(row) > 0)
            m_expanded.insert(row);
    }
    m_fromAutoExpand = false;
    storeYOffset();
}

void DataMappingViewController::storeYOffset()
{
    if (const auto result = selectedResult())
        result->setLastResultYOffset(format("%f", m_yOffset));
}

// ---------------------------------------------------------------- rows shown

namespace {

// The expanded rows by parent, each list in row order.
std::unordered_map<FieldRow, std::vector<FieldRow>> expandedByParent(const FieldTrees& trees,
                                                                     const std::unordered_set<FieldRow>& expanded)
{
    // Top rows are filed under kNoFieldRow, the parent they report. The sort below matters: the
    // callers walk siblings from first to last and stop early at the row they look for.
    std::unordered_map<FieldRow, std::vector<FieldRow>> out;
    for (FieldRow row : expanded)
        out[trees.parentRow(row)].push_back(row);
    for (auto& [parent, rows] : out)
        std::sort(rows.begin(), rows.end());
    return out;
}

// Counts shown rows from the expanded ones alone, so the cost follows the number of expanded rows
// and not the size of the trees. It refers to the trees without owning them and describes one
// state of the expansion, so it is made anew for each query.
struct VisibleRows {
    const FieldTrees& trees;
    std::unordered_map<FieldRow, std::vector<FieldRow>> byParent;
    std::unordered_map<FieldRow, std::size_t> extraMemo;

    const std::vector<FieldRow>& expandedChildren(FieldRow parent) const
    {
        static const std::vector<FieldRow> none;
        auto it = byParent.find(parent);
        return it == byParent.end() ? none : it->second;
    }
    // The rows shown below an expanded row.
    std::size_t extra(FieldRow row)
    {
        // The memo lets repeated questions about a row cost one lookup, which rowAtVisibleNumber
        // relies on as it descends through levels it has already counted.
        if (auto it = extraMemo.find(row); it != extraMemo.end())
            return it->second;
        // The direct children plus whatever shows below the expanded ones: 3 children, one of them
        // expanded with 2 of its own, give 3 + 2 = 5.
        std::size_t n = trees.childRowCount(row);
        for (FieldRow child : expandedChildren(row))
            n += extra(child);
        extraMemo[row] = n;
        return n;
    }
    std::size_t childCount(FieldRow parent) const
    {
        return parent == kNoFieldRow ? trees.topCount() : trees.childRowCount(parent);
    }
    FieldRow child(FieldRow parent, std::size_t index) const
    {
        // Top rows are numbered from 0 in order, so at the top level the index is the row itself.
        return parent == kNoFieldRow ? static_cast<FieldRow>(index) : trees.childRow(parent, index);
    }
};

}  // namespace

// The walk starts at the top and enters expanded rows only, so a row still marked expanded under a
// collapsed parent adds nothing. 4 top rows, one expanded with 3 children, give 7.
std::size_t DataMappingViewController::visibleRowCount() const
{
    VisibleRows v{*m_trees, expandedByParent(*m_trees, m_expanded), {}};
    std::size_t n = m_trees->topCount();
    for (FieldRow row : v.expandedChildren(kNoFieldRow))
        n += v.extra(row);
    return n;
}

// Jumps from one expanded sibling to the next instead of walking the rows. Take top rows A, B and
// C, with A expanded over 3 children. Number 4 lies past A's block (0 to 3), so passed becomes 3
// and the index is 4 - 0 - 3 = 1, which is B. Number 2 falls inside the block: A becomes the
// parent, base becomes 1, and index 1 is A's second child.
FieldRow DataMappingViewController::rowAtVisibleNumber(std::size_t number) const
{
    VisibleRows v{*m_trees, expandedByParent(*m_trees, m_expanded), {}};
    FieldRow parent = kNoFieldRow;
    std::size_t base = 0;  // the number of the first child of `parent`
    while (true) {
        std::size_t passed = 0;  // rows shown below expanded siblings passed so far
        bool descended = false;
        for (FieldRow s : v.expandedChildren(parent)) {
            const std::size_t at = base + m_trees->rowInParent(s) + passed;
            // The wanted row is one of the unexpanded siblings before s, so the index below can be
            // computed from the rows passed so far.
            if (number < at)
                break;
            if (number == at)
                return s;
            const std::size_t below = v.extra(s);
            if (number <= at + below) {
                parent = s;
                base = at + 1;
                descended = true;
                break;
            }
            passed += below;
        }
        if (descended)
            continue;
        const std::size_t index = number - base - passed;
        // A number past the last shown row ends here as kNoFieldRow.
        return index < v.childCount(parent) ? v.child(parent, index) : kNoFieldRow;
    }
}

// The inverse of rowAtVisibleNumber. It has no number for a row hidden below a collapsed ancestor
// or one outside the trees.
std::optional<std::size_t> DataMappingViewController::visibleNumberOfRow(FieldRow row) const
{
    if (row == kNoFieldRow || row >= m_trees->rowCount())
        return std::nullopt;
    std::vector<FieldRow> path;
    for (FieldRow r = row; r != kNoFieldRow; r = m_trees->parentRow(r))
        path.push_back(r);
    std::reverse(path.begin(), path.end());
    // The last entry is the row itself, which need not be expanded to be visible; only its
    // ancestors are checked.
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        if (!m_expanded.contains(path[i]))
            return std::nullopt;
    VisibleRows v{*m_trees, expandedByParent(*m_trees, m_expanded), {}};
    std::size_t number = 0;
    FieldRow parent = kNoFieldRow;
    // Each level adds the parent's own line, the siblings before the row, and what shows below
    // those siblings. With A expanded over 3 children, A's second child gets 0 + 1 + 1 = 2, and B,
    // the next top row, gets 1 + 3 = 4.
    for (FieldRow r : path) {
        if (parent != kNoFieldRow)
            number += 1;
        const std::size_t index = m_trees->rowInParent(r);
        number += index;
        for (FieldRow s : v.expandedChildren(parent)) {
            if (m_trees->rowInParent(s) >= index)
                break;
            number += v.extra(s);
        }
        parent = r;
    }
    return number;
}

std::vector<FieldRow> DataMappingViewController::expandedRows() const
{
    // Parents first, so that a tree can open them in this order.
    std::vector<std::pair<std::size_t, FieldRow>> byDepth;
    byDepth.reserve(m_expanded.size());
    for (FieldRow row : m_expanded) {
        std::size_t depth = 0;
        for (FieldRow r = m_trees->parentRow(row); r != kNoFieldRow; r = m_trees->parentRow(r))
            ++depth;
        byDepth.emplace_back(depth, row);
    }
    // Rows of equal depth are ordered by row number, so the result does not depend on the
    // iteration order of the set.
    std::sort(byDepth.begin(), byDepth.end());
    std::vector<FieldRow> out;
    out.reserve(byDepth.size());
    for (const auto& [depth, row] : byDepth)
        out.push_back(row);
    return out;
}

// A report that matches the known state is dropped, so it neither rewrites the stored expansion
// nor sends a notice. Collapsing removes just this row: expanded rows below it stay in m_expanded
// and show again when it is reopened.
void DataMappingViewController::rowExpansionChanged(FieldRow row, bool expanded)
{
    if (row >= m_trees->rowCount() || expanded == isExpanded(row))
        return;
    if (expanded) {
        if (m_trees->childRowCount(row) == 0)
            return;
        m_expanded.insert(row);
    } else {
        m_expanded.erase(row);
    }
    if (!m_fromAutoExpand)
        recordExpansion();
    notifyChanged({DataMappingChange::Kind::Expansion, row});
}

// The numbers refer to the list with all current expansions in place. Rows hidden under a
// collapsed parent have no number and are not stored, so their expansion does not survive the next
// landing.
void DataMappingViewController::recordExpansion()
{
    const auto result = selectedResult();
    if (!result)
        return;
    std::vector<std::size_t> numbers;
    for (FieldRow row : m_expanded)
        if (auto number = visibleNumberOfRow(row))
            numbers.push_back(*number);
    // Ascending order is what makes the numbers readable again: opening a row moves only the rows
    // after it. If row 0 has 3 children and the next top row is open too, "0" and "4" are stored;
    // looked up before row 0 is open, 4 would mean another row.
    std::sort(numbers.begin(), numbers.end());
    auto& items = result->expandedItems();
    items.clear();
    for (std::size_t n : numbers)
        items.push_back(format("%d", static_cast<long>(n)));
}

void DataMappingViewController::selectRow(FieldRow row)
{
    // A row outside the trees counts as no selection.
    if (row != kNoFieldRow && row >= m_trees->rowCount())
        row = kNoFieldRow;
    if (row == m_selected)
        return;
    m_selected = row;
    notifyChanged({DataMappingChange::Kind::Selection, row});
    commandsChanged();
}

void DataMappingViewController::scrolled(double y)
{
    // Moves of less than 1 are ignored without updating m_yOffset, so slow scrolling still adds
    // up: from 10, a report of 10.5 is dropped and one of 11 is taken.
    if (!std::isfinite(y) || std::fabs(y - m_yOffset) < 1)
        return;
    m_yOffset = std::max(0.0, y);
    storeYOffset();
    notifyChanged({DataMappingChange::Kind::Scroll});
}

// ---------------------------------------------------------------- cells

std::string DataMappingViewController::columnTitle(MappingColumn column)
{
    switch (column) {
        case MappingColumn::Name:
            return "Name";
        case MappingColumn::Type:
            return "Type";
        case MappingColumn::Matching:
            return "Matching";
        case MappingColumn::Value:
            return "Value";
    }
    return {};
}

// A row out of range, or a side without a field in this row, gives a default cell. That is normal,
// since a row may have a field on one side only.
MappingCell DataMappingViewController::cell(FieldRow row, FieldSide side, MappingColumn column) const
{
    MappingCell c;
    if (row >= m_trees->rowCount() || !m_trees->hasField(row, side))
        return c;
    const FieldTrees& t = *m_trees;
    const std::string_view type = t.fieldType(row, side);
    const QEProject* p = project();
    const bool beanType = p && p->isBeanName(type);
    const bool fromProperty = t.fromProperty(row, side);
    switch (column) {
        case MappingColumn::Name:
            c.text = t.fieldName(row, side).str();
            c.color = side == FieldSide::Json ? kText : kBeanName;
            if (fromProperty)
                c.color = kFromProperty;
            // The faint colour is the last choice, so an "Empty" field that comes from a property
            // keeps the property colour and is bold.
            if (fromProperty || beanType)
                c.bold = true;
            else if (type == "Empty")
                c.color = kFaint;
            break;
        case MappingColumn::Type:
            c.text = std::string(type);
            c.color = type == "Empty" ? kFaint : kText;
            c.icon = typeIcon(type, beanType);
            if (side == FieldSide::Bean) {
                c.chooser = type == kUndefined || type == "Object" || beanType;
                // The element type comes from the first child row on the Bean side, so an array
                // whose first element is a User reads "Array(User)". Without children, an array
                // from a property uses the Bean name recorded for it; otherwise plain "Array"
                // stays.
                if (type == "Array") {
                    std::string kind;
                    if (t.childCount(row, side) > 0)
                        kind = std::string(t.fieldType(t.childRow(row, 0), side));
                    else if (fromProperty)
                        kind = t.beanName(row, side).str();
                    if (!kind.empty())
                        c.text = format("%@(%@)", "Array", kind);
                }
            }
            break;
        case MappingColumn::Matching:
            switch (t.linkStatus(row, side)) {
                case QEField::kFailed:
                    c.icon = "symbol_fail";
                    c.color = kFailed;
                    break;
                case QEField::kLinked:
                    c.icon = "symbol_ok";
                    c.color = kLinked;
                    break;
                case 1:
                    c.color = kLightGrey;
                    break;
                default:
                    c.text = kUndefined;
                    c.color = kFaint;
                    break;
            }
            break;
        case MappingColumn::Value: {
            // Only the start of a long value is read: a string of 100 MB is drawn as quickly as
            // a short one.
            FieldTrees::ValueStart value = t.fieldValueStart(row, side, kCellValueLimit);
            c.text = std::move(value.text);
            if (!value.complete)
                c.text += "…";
            c.color = kText;
            break;
        }
    }
    return c;
}

bool DataMappingViewController::showsChooser(FieldRow row) const
{
    return cell(row, FieldSide::Bean, MappingColumn::Type).chooser;
}

std::vector<std::string> DataMappingViewController::chooserItems() const
{
    std::vector<std::string> items{kUndefined};
    if (const QEProject* p = project()) {
        auto names = p->beanNames();
        items.insert(items.end(), names.begin(), names.end());
    }
    return items;
}

// Returns the type the chooser should show afterwards: the new title if it was taken, or lastType
// if nothing changed or the user declined. lastType must name the Bean now linked, since it is the
// mapping that gets removed.
std::string DataMappingViewController::beanTypeChosen(FieldRow row, const std::string& title,
                                                      const std::string& lastType)
{
    QEProject* p = project();
    const FieldRef field = m_trees->field(row, FieldSide::Bean);
    if (!p || !field || title == lastType)
        return lastType;
    const std::string key = field.mappingKey().str();
    if (field.isType(kUndefined) || field.isType("Object")) {
        // No Bean yet: "Undefined" is no Bean's name, so choosing it records nothing.
        if (title != kUndefined)
            p->addMapping(key, title);
        return title;
    }
    const int answer = host().runAlert(Alert::confirm(format("Are you sure to unlink the Bean %@?", lastType)));
    // Answer 0 is the consent; any other one leaves the mapping as it was.
    if (answer != 0)
        return lastType;
    if (title == kUndefined) {
        p->removeMapping(key, lastType);
    } else {
        // Replacing a Bean takes two changes, grouped so that a single undo brings the old link
        // back. Unlinking alone is one change and needs no group.
        QEUndoManager& undo = AppContext::current().undoManager();
        undo.beginUndoGrouping();
        p->removeMapping(key, lastType);
        p->addMapping(key, title);
        undo.endUndoGrouping();
    }
    return title;
}

// ---------------------------------------------------------------- pages, response, log

void DataMappingViewController::tabAction(bool fromSender)
{
    // A click switches between the two pages. Calls from the controller itself, after a body that
    // could not be read as JSON, go to the response page and stay there if it is already shown.
    const int tab = fromSender ? (m_tab == kMappingPage ? kResponsePage : kMappingPage) : kResponsePage;
    if (tab == m_tab)
        return;
    m_tab = tab;
    notifyChanged({DataMappingChange::Kind::Page});
}

void DataMappingViewController::segmentAction(int segment)
{
    const int tab = segment == 0 ? kMappingPage : kResponsePage;
    if (tab == m_tab)
        return;
    m_tab = tab;
    notifyChanged({DataMappingChange::Kind::Page});
}

void DataMappingViewController::setPrettyResponse(bool pretty)
{
    if (pretty == m_prettyResponse)
        return;
    m_prettyResponse = pretty;
    reloadResponseString();
}

void DataMappingViewController::reloadResponseString()
{
    // Comes before anything else, so that a page still being made for the previous result or mode
    // cannot replace the one chosen here.
    m_responseWork.cancel();
    const auto result = selectedResult();
    if (!result) {
        m_response = ResponsePage{};
        m_response.display = DisplayText::fromPlainText({});
        notifyChanged({DataMappingChange::Kind::Response});
        return;
    }
    ResponseSource source{result->responseBody(), result->responseHeaders(), result->knownBodyIsJson(),
                          m_prettyResponse};
    // bodyIsJson() is asked here for a short body only. A long one goes to the worker with what is
    // known so far, and until the page is ready it counts as not JSON if that is still open.
    if (source.body.view().size() < kBackgroundResponseFrom) {
        source.bodyIsJson = result->bodyIsJson();
        m_response = makeResponsePage(source, kResponseTextLimit);
        notifyChanged({DataMappingChange::Kind::Response});
        return;
    }
    // Until the page is ready it names the body's size; the choice of Pretty/Raw stays.
    m_response = responsePagePlaceholder(source);
    m_response.json = source.bodyIsJson.value_or(false);
    m_response.pretty = m_response.json && m_prettyResponse;
    std::weak_ptr<DataMappingViewController*> self = m_self;
    // The source moves into the worker, which then needs neither the controller nor the result.
    // The placeholder above must therefore be filled in first.
    m_responseWork.start(
        AppContext::current().sharedDispatcher(),
        [source = std::move(source)](const std::atomic<bool>& cancelled) {
            return makeResponsePage(source, kResponseTextLimit, &cancelled);
        },
        // A run is cancelled as soon as the page is to show something else.
        [self](ResponsePage page) {
            if (auto me = self.lock()) {
                (*me)->m_response = std::move(page);
                (*me)->notifyChanged({DataMappingChange::Kind::Response});
            }
        });
    notifyChanged({DataMappingChange::Kind::Response});
}

const RichText& DataMappingViewController::logText() const
{
    // The method returns a reference, so the empty log has to outlive the call.
    static const RichText none;
    return m_api ? m_api->log() : none;
}

void DataMappingViewController::setRunCommand(std::function<bool()> enabled, std::function<void()> run)
{
    m_runEnabled = std::move(enabled);
    m_run = std::move(run);
    runCommandChanged();
}

bool DataMappingViewController::canStartApi() const
{
    // A window's own test replaces the status check entirely; it is called only while an Api is
    // shown.
    if (m_runEnabled)
        return m_api && m_runEnabled();
    return m_api && m_api->status() != QEApi::kRunning;
}

void DataMappingViewController::startApi()
{
    // Also ensures that m_api is set, which the direct start below depends on.
    if (!canStartApi())
        return;
    if (m_run)
        m_run();
    else
        ApiRun::of(*m_api).start();
}

void DataMappingViewController::clearLog()
{
    if (!m_api)
        return;
    m_api->clearLog();
    notifyChanged({DataMappingChange::Kind::Log});
}

// ---------------------------------------------------------------- commands

std::pair<FieldRef, FieldRef> DataMappingViewController::selectedPair() const
{
    // Returns both fields or neither, so callers need to test just the JSON side.
    if (m_selected == kNoFieldRow || m_selected >= m_trees->rowCount())
        return {};
    FieldRef json = m_trees->field(m_selected, FieldSide::Json);
    FieldRef bean = m_trees->field(m_selected, FieldSide::Bean);
    if (!json || !bean)
        return {};
    return {std::move(json), std::move(bean)};
}

void DataMappingViewController::commandsChanged()
{
    if (onEnablingChanged)
        onEnablingChanged();
}

DataMappingCommands::Enabling DataMappingViewController::mappingCommandEnabling() const
{
    Enabling e;
    const QEProject* p = project();
    // Commands act on the trees of the current revision only: while newer trees are on their
    // way, the rows shown are out of date. And only while the window offers them at all.
    if (!p || !treesAreCurrent() || !m_commandsActive)
        return e;
    const auto [json, bean] = selectedPair();
    if (!json)
        return e;
    // Each command has its own rule in the engine. Everything before this line returns with all
    // four disabled.
    e.addMapping = QEMappingEngine::canMapFromJsonField(json, bean, *p);
    e.smart = QEMappingEngine::canSmartMapFromJsonField(json, bean, *p);
    e.createObject = QEMappingEngine::canCreateFromJsonField(json, bean, *p);
    e.removeProperty = QEMappingEngine::canDeleteMapFromBeanField(bean, *p);
    return e;
}

void DataMappingViewController::setCommandsActive(bool active)
{
    if (active == m_commandsActive)
        return;
    m_commandsActive = active;
    commandsChanged();
}

// Repeats the general conditions of mappingCommandEnabling but not the engine's rule for the
// single command. undoGroup wraps the command's changes into one undo step; it stays false for
// commands that group their own steps.
void DataMappingViewController::actOnSelectedPair(bool undoGroup, const PairCommand& command)
{
    QEProject* p = project();
    const auto [json, bean] = selectedPair();
    if (!p || !json || !treesAreCurrent() || !m_commandsActive)
        return;
    QEUndoManager& undo = AppContext::current().undoManager();
    if (undoGroup)
        undo.beginUndoGrouping();
    command(json, bean, *p);
    if (undoGroup)
        undo.endUndoGrouping();
}

void DataMappingViewController::mappingField()
{
    actOnSelectedPair(true, [](const FieldRef& json, const FieldRef& bean, QEProject& p) {
        QEMappingEngine::mapJsonField(json, bean, p, false);
    });
}

void DataMappingViewController::mappingJsonFieldToBeanFieldAction()
{
    actOnSelectedPair(false, [](const FieldRef& json, const FieldRef& bean, QEProject& p) {
        // Asks the engine's rule itself, so this action does nothing for a pair that cannot be
        // mapped, even if the caller never looked at the enabling.
        if (QEMappingEngine::canMapFromJsonField(json, bean, p))
            QEMappingEngine::mapJsonField(json, bean, p, false);
    });
}

void DataMappingViewController::smartAction()
{
    actOnSelectedPair(true, [](const FieldRef& json, const FieldRef& bean, QEProject& p) {
        QEMappingEngine::smartMapJsonField(json, bean, p);
    });
}

void DataMappingViewController::createBeanObject()
{
    // The engine's command groups its steps itself.
    actOnSelectedPair(false, [](const FieldRef& json, const FieldRef& bean, QEProject& p) {
        QEMappingEngine::createBeanObject(json, bean, p);
    });
    // Brings the new rows in now instead of waiting for the posted turn, which finds nothing left
    // to do if the trees are current by then.
    reloadTables();
}

void DataMappingViewController::removeProperty()
{
    actOnSelectedPair(
        false, [](const FieldRef&, const FieldRef& bean, QEProject& p) { QEMappingEngine::removeProperty(bean, p); });
}

bool DataMappingViewController::viewFieldAction(FieldRow row)
{
    const FieldRef field = row < m_trees->rowCount() ? m_trees->field(row, FieldSide::Json) : FieldRef();
    // Only strings and numbers open in the value window; for other types, a missing field or a row
    // out of range the caller gets false and no window appears.
    if (!field || !(field.isType("String") || field.isType("Number")))
        return false;
    m_fieldWindow = std::make_unique<FieldWindowController>(field, host());
    // The window is destroyed right after this call, so the host must be finished with it when it
    // returns.
    host().runFieldWindow(*m_fieldWindow);
    m_fieldWindow.reset();
    return true;
}

// ---------------------------------------------------------------- find

void DataMappingViewController::find(const std::string& text)
{
    // Earlier matches and a running search are dropped before the new text is looked at, so an
    // empty text simply ends the search.
    m_search.cancel();
    m_findText = text;
    m_matches.clear();
    m_matchIndex = 0;
    if (text.empty() || m_trees->isEmpty()) {
        notifyChanged({DataMappingChange::Kind::Find});
        return;
    }
    // Below the limit the matches are complete when find returns. From 200000 rows on they arrive
    // later, and until then the view has no matches.
    if (m_trees->rowCount() < kBackgroundFindFrom) {
        m_matches = m_trees->findJsonRows(text);
        showMatch();
        return;
    }
    std::weak_ptr<DataMappingViewController*> self = m_self;
    m_search.start(AppContext::current().sharedDispatcher(), m_trees, text,
                   [self, trees = m_trees, text](std::vector<FieldRow> matches) {
                       auto me = self.lock();
                       if (!me)
                           return;
                       DataMappingViewController& view = **me;
                       // Matches are row numbers, valid only for the trees that were searched. If
                       // other trees landed or another text was entered meanwhile, the result is
                       // dropped.
                       if (trees != view.m_trees || text != view.m_findText)
                           return;
                       view.m_matches = std::move(matches);
                       view.m_matchIndex = 0;
                       view.showMatch();
                   });
    notifyChanged({DataMappingChange::Kind::Find});
}

std::optional<std::size_t> DataMappingViewController::currentMatchIndex() const
{
    if (m_matches.empty())
        return std::nullopt;
    return m_matchIndex;
}

FieldRow DataMappingViewController::currentMatch() const
{
    // m_matchIndex is within range whenever there are matches: it is set to 0 with each new list
    // and otherwise moves modulo its size.
    return m_matches.empty() ? kNoFieldRow : m_matches[m_matchIndex];
}

void DataMappingViewController::findNext()
{
    if (m_matches.empty())
        return;
    m_matchIndex = (m_matchIndex + 1) % m_matches.size();
    showMatch();
}

void DataMappingViewController::findPrevious()
{
    if (m_matches.empty())
        return;
    // The size is added before 1 is subtracted because the index is unsigned: from 0 of 5 matches,
    // (0 + 5 - 1) % 5 = 4, the last one.
    m_matchIndex = (m_matchIndex + m_matches.size() - 1) % m_matches.size();
    showMatch();
}

void DataMappingViewController::showMatch()
{
    const FieldRow row = currentMatch();
    if (row != kNoFieldRow) {
        // The rows above it open, as if the user had opened them.
        std::vector<FieldRow> parents;
        for (FieldRow r = m_trees->parentRow(row); r != kNoFieldRow; r = m_trees->parentRow(r))
            parents.push_back(r);
        bool opened = false;
        // `|=` evaluates the insert for each parent, where `||` would stop after the first one
        // opened and leave the match hidden.
        for (FieldRow r : parents)
            opened |= m_expanded.insert(r).second;
        // The stored expansion is rewritten only if a row was really opened. A later landing then
        // restores these rows like ones opened by hand.
        if (opened)
            recordExpansion();
        m_selected = row;
        commandsChanged();
    }
    // One Find notice covers the opened rows and the new selection, which were set without their
    // own notices. It is sent without a match too, with kNoFieldRow, so the view can show that
    // nothing was found.
    notifyChanged({DataMappingChange::Kind::Find, row});
}

}  // namespace vantor
