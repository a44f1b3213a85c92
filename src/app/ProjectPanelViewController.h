#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewController.h"
#include "ViewNotifications.h"
#include "model/WorkspaceProjectList.h"
#include "runtime/Notifications.h"

namespace vantor {

// What a navigator row stands for. The header entry ("Projects") has no object.
enum class NavigatorKind { Header, Project, ApiFolder, BeanFolder, Api, Bean };

// A navigator row's object; null stands for the header entry.
using NavigatorItem = std::shared_ptr<QEObject>;

struct NavigatorChange {
    enum class Kind {
        Reset,         // a new workspace or a new filter: every row may be new
        Inserted,      // `rows` below `item` (null: the top level) came, numbered as they are now
        Removed,       // `rows` below `item` (null: the top level) went, numbered as they were
        Item,          // `item`'s row shows something new (name, status icon, badge)
        AllItems,      // any row may show a new name
        Selection,     // the selection is now selection()
        Expand,        // show `item` expanded
        EditName,      // open `item`'s name for editing in place
        ScrollTo,      // bring `item`'s row into view
        ScrollOffset,  // scroll the tree to scrollOffset()
        Buttons,       // the add and remove buttons changed their enabled state
    };
    Kind kind;
    NavigatorItem item;
    // Inserted and Removed: the rows the tree shows (the header is row 0 of the top level),
    // ascending.
    IndexSet rows = {};
};

// The project navigator's logic: the workspace's project list as a tree (projects, their Api
// and Bean folders, Apis and Beans), the keyword filter, the selection rule, add, rename,
// remove, cut, copy and paste, the context menu, and the reactions to the model's changes.
// Everything is stated on model objects and plain lists; the tree widget shows what it says
// and forwards the user's clicks and keys.
class ProjectPanelViewController final : public ViewController<NavigatorChange> {
public:
    // The main window's Add commands, validated here.
    static constexpr int kMenuAddProject = 50001;
    static constexpr int kMenuAddApi = 50002;
    static constexpr int kMenuAddBean = 50003;

    enum class MenuCommand { AddProject, AddApi, AddBean, Remove };
    // One entry of the context menu; an entry without command is a separator.
    struct MenuEntry {
        std::string title;
        std::optional<MenuCommand> command;
        bool operator==(const MenuEntry&) const = default;
    };

    ProjectPanelViewController(UiHost& host, WorkspaceProjectList& allProjects);
    ~ProjectPanelViewController() override;

    // ---- The tree

    WorkspaceProjectList& allProjects() { return m_allProjects; }
    // The visible projects (those that pass the filter), in workspace order; the header entry
    // is not among them.
    const ProjectList& projects() const { return m_projects; }
    // The top-level rows: the header entry, then the visible projects.
    std::vector<NavigatorItem> rootItems() const;
    // The rows below a row: a project's two folders, a folder's filtered children.
    std::vector<NavigatorItem> childItems(const NavigatorItem& item) const;
    bool isExpandable(const NavigatorItem& item) const;
    static NavigatorKind kindOf(const NavigatorItem& item);
    // The project a row belongs to (a project is its own); null for the header.
    static std::shared_ptr<QEProject> projectOf(const NavigatorItem& item);
    // What a row shows: the header "PROJECTS", the folders "Apis" and "Beans", else the name.
    static std::string displayText(const NavigatorItem& item);
    // A folder's badge: its full child count, filtered or not.
    static std::optional<std::size_t> badgeCount(const NavigatorItem& item);
    // An Api's status icon: running, answered with JSON, answered with an error status,
    // answered with something that is no JSON, or no answer; empty for an idle Api and for
    // every other row.
    static std::string statusIconName(const NavigatorItem& item);
    // What the status icon means, for its tool tip; empty where there is no icon.
    static std::string statusText(const NavigatorItem& item);
    static bool isNameEditable(const NavigatorItem& item);
    // Whether the row is in the tree and its parents are expanded.
    bool hasRow(const NavigatorItem& item) const;
    // Whether the row is in the tree (expanded parents or not).
    bool isShown(const NavigatorItem& item) const;
    // Sorts items into the order of their rows.
    void sortInRowOrder(std::vector<NavigatorItem>& items) const;

    // ---- Lifecycle

    // The view is ready: nothing selected, the workspace's projects shown.
    void viewDidLoad();
    // The workspace's project list was replaced (new, open, first run): a new tree.
    void reloadProjects();
    // Expanded states from the model's flags, then the stored scroll offset.
    void reloadTables();

    // ---- Selection

    const std::vector<NavigatorItem>& selection() const { return m_selection; }
    // The row most recently added to the selection; null when nothing is selected.
    const NavigatorItem& primarySelectedItem() const { return m_primary; }
    // The selection rule: several rows only of one kind and within one project; the header is
    // never selected. Gives the selection that takes the proposal's place.
    std::vector<NavigatorItem> acceptSelection(std::vector<NavigatorItem> proposed) const;
    // The user changed the tree's selection to `proposed`; `primary` is the row last clicked.
    void selectionProposed(std::vector<NavigatorItem> proposed, const NavigatorItem& primary);
    // Selects the items (those with a row) as if the user had.
    void selectItems(std::vector<NavigatorItem> items);

    // ---- Expansion and scrolling

    // The tree expanded or collapsed a row (also in answer to an Expand change).
    void itemExpansionChanged(const NavigatorItem& item, bool expanded);
    bool isExpanded(const NavigatorItem& item) const;
    // The tree was scrolled by the user to this vertical offset.
    void scrolled(double offsetY);
    double scrollOffset() const;

    // ---- Filter

    const std::string& searchText() const { return m_searchText; }
    void setSearchText(const std::string& text);
    void filterOutlineView();

    // ---- Commands

    bool addButtonEnabled() const { return m_addEnabled; }
    bool removeButtonEnabled() const { return m_removeEnabled; }
    // The button under the tree: adds next to the selection (a project when nothing fits).
    void addButtonAction();
    // The button under the tree: removes the selected rows after asking.
    void removeButtonAction();

    // Rebuilds the context menu for a row (null item with onRow false: the empty area).
    std::vector<MenuEntry> contextMenu(const NavigatorItem& item, bool onRow);
    int menuType() const { return m_menuType; }
    void runMenuCommand(MenuCommand command);
    void addProjectFromMenu();
    void addApiFromMenu();
    void addBeanFromMenu();
    void addApiFromTopMenu();
    void addBeanFromTopMenu();
    void removeFromMenu();
    bool projectMenuValidate(int tag) const;

    // In-place renaming ended with `text`. False (the editor stays open) for an empty text;
    // otherwise the model decides, and a refused name is announced and the old one shown.
    bool renameItem(const NavigatorItem& item, const std::string& text);

    // The Edit menu while the tree has the keyboard focus.
    void copySelection();
    void cutSelection();
    void pasteFromClipboard();
    void deleteSelection();
    // Adds the objects the clipboard text describes, next to the selection where they need
    // a project.
    void addObjectsFromJsonString(const std::string& text);

    // Whether an object is an item of the workspace shown (a project of the list, or an Api or
    // Bean of one of them).
    bool belongsToWorkspace(const QEObject& object) const;

private:
    void applySelection(std::vector<NavigatorItem> items, NavigatorItem primary);
    void pruneSelection();
    void setButtons(bool addEnabled, bool removeEnabled);
    void expandItem(const NavigatorItem& item);
    void writeExpandedFlags();
    void reloadExpandedItems();
    void reloadLastOffsetY();
    void rebuildVisibleProjects();
    std::vector<std::size_t> rowKey(const NavigatorItem& item) const;
    void addApiTo(const NavigatorItem& item);
    void addBeanTo(const NavigatorItem& item);
    void removeTargets(const std::vector<NavigatorItem>& targets, bool selectNeighbourBean);
    bool confirmDelete();
    std::shared_ptr<QEProject> pasteTargetForApis() const;
    std::shared_ptr<QEProject> pasteTargetForBeans() const;
    // Pasted Beans, named against the project's; `confirmed` when a paste of many was agreed to.
    void pasteBeans(QEProject& project, BeanList beans, bool confirmed = false);
    void pasteApis(QEProject& project, ApiList apis);
    // The new Api of a pasted address, its query as parameters; none when the user declined a
    // paste of that many parameters.
    // A cURL command: its Api into the project in view (else a project of its own); what the
    // command asked that an Api cannot hold is listed.
    void pasteCurlCommand(const std::string& text);
    std::shared_ptr<QEApi> apiFromAddress(QEProject& project, const std::string& text);

    // Tells the tree which of its rows came or went with a change of a folder's full list at
    // `positions`; for a removal `changed` are the objects that went, in list order.
    template <class Folder, class Child>
    void folderRowsChanged(const Folder& folder, const std::vector<std::shared_ptr<Child>>& changed,
                           const IndexSet& positions, ChangeOperation operation);
    // Brings a project's row in or out when a change of its children decided whether it passes
    // the filter; true when the tree has nothing more to show of the change (the project came,
    // went or is not shown).
    bool projectRowChanged(const std::shared_ptr<QEProject>& project);
    void projectsChanged(const ProjectRootChangedNotification& n);
    void projectApisChanged(const ProjectApisChangedNotification& n);
    void projectBeansChanged(const ProjectBeansChangedNotification& n);
    void apiChildrenChanged(const ApiChildrenChangedNotification& n);
    void beanChildrenChanged(const BeanChildrenChangedNotification& n);

    WorkspaceProjectList& m_allProjects;
    ProjectList m_projects;
    std::vector<NavigatorItem> m_selection;
    NavigatorItem m_primary;
    // Rows the tree shows expanded; weak, so a removed object is never mistaken for a new one
    // at the same address.
    std::map<const QEObject*, std::weak_ptr<QEObject>> m_expanded;
    std::string m_searchText;
    // The keyword the tree's rows were last filtered with.
    std::string m_shownFilter;
    NavigatorItem m_menuItem;
    int m_menuType = 0;
    bool m_fromAutoExpand = false;
    bool m_addEnabled = true;
    bool m_removeEnabled = false;
};

}  // namespace vantor
