#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

#include "DataMappingCommands.h"
#include "FieldWindowController.h"
#include "ResponsePage.h"
#include "ViewController.h"
#include "ViewNotifications.h"
#include "mapping/ApiFieldTrees.h"
#include "mapping/FieldTrees.h"
#include "model/QEApi.h"
#include "runtime/BackgroundWork.h"
#include "runtime/Notifications.h"
#include "util/RichText.h"

namespace vantor {

// The columns of both trees of the mapping page.
enum class MappingColumn { Name = 0, Type = 1, Matching = 2, Value = 3 };

// What one cell of a tree shows.
struct MappingCell {
    std::string text;
    RgbColor color{33, 33, 33};
    bool bold = false;
    std::string icon;      // the image's name; empty for none
    bool chooser = false;  // the Bean chooser shows (with `text` as its title) instead of the text
    bool operator==(const MappingCell&) const = default;
};

struct DataMappingChange {
    enum class Kind {
        Api,        // another Api, or none
        Title,      // the Api's name or address may have changed
        Trees,      // the rows are now those of trees(): both trees reset, expand the rows of
                    // expandedRows() and scroll to yOffset()
        Building,   // isBuilding() changed (buildProgress() moves on its own while it holds)
        Expansion,  // `row` was expanded or collapsed (isExpanded) and its twin is to follow
        Selection,  // selectedRow()
        Scroll,     // both trees move to yOffset()
        Page,       // currentTabIndex()
        Response,   // responseText(), responseDisplay() and the page's Pretty/Raw choice
        Log,        // logText()
        Find,       // the matches of findText(); currentMatch() is to be shown and selected
        Run,        // canStartApi()
    };
    Kind kind;
    FieldRow row = kNoFieldRow;
};

// The data mapping view: the JSON tree of the selected result of the shown Api beside its
// bean-side tree, row against row, the mapping commands on the selected row pair, the Bean
// chooser of the bean-side tree, the response page, the request log, the value window and
// find in the response.
//
// Both trees are the rows of one FieldTrees snapshot: a row is one FieldRow in both trees (its
// twin is itself), so the widget's two item models share every row number. A large response is
// turned into trees on a worker thread; meanwhile the trees show the previous snapshot (or
// nothing), isBuilding() holds and the mapping commands are off.
class DataMappingViewController final : public ViewController<DataMappingChange>, public DataMappingCommands {
public:
    static constexpr int kMappingPage = 0;
    static constexpr int kResponsePage = 1;
    // Bodies from this size on are turned into trees off the main thread.
    static constexpr std::size_t kBackgroundBuildFrom = std::size_t{1} << 20;
    // The response page shows at most this much of a body (a text view of hundreds of MB
    // would take the window down); the rest is named by its size.
    static constexpr std::size_t kResponseTextLimit = std::size_t{4} << 20;
    // Bodies from this size on are made ready for the response page off the main thread: the
    // text of a few MB, laid out and indexed for the view, takes longer than a moment.
    static constexpr std::size_t kBackgroundResponseFrom = std::size_t{256} << 10;
    static constexpr const char* kUndefined = "Undefined";

    explicit DataMappingViewController(UiHost& host);
    ~DataMappingViewController() override;

    // ---- The Api shown
    const std::shared_ptr<QEApi>& api() const { return m_api; }
    // The reaction to the navigator's Api selection (null: nothing changes).
    void showApi(std::shared_ptr<QEApi> api);

    // ---- The trees
    // The snapshot whose rows the trees show; never null.
    const FieldTreesPtr& trees() const { return m_trees; }
    // What the trees area says instead of rows, when anything: the response could not be read
    // for lack of memory ("Not enough memory to read the response of N MB"). Follows Trees.
    std::string treesNotice() const;
    bool isBuilding() const;
    // 0 to 1000 while building.
    unsigned buildProgress() const;
    // The display rules of a cell (side: which tree).
    MappingCell cell(FieldRow row, FieldSide side, MappingColumn column) const;
    static std::string columnTitle(MappingColumn column);
    // Whether the row of the bean-side tree shows the Bean chooser, and its list.
    bool showsChooser(FieldRow row) const;
    std::vector<std::string> chooserItems() const;
    // The user chose `title` in the chooser of `row`, which showed `lastType` before. Returns
    // the title the chooser shows afterwards.
    std::string beanTypeChosen(FieldRow row, const std::string& title, const std::string& lastType);

    // ---- Expansion, selection, scrolling (both trees show the same rows)
    bool isExpanded(FieldRow row) const { return m_expanded.contains(row); }
    // Expanded rows, each after its parent.
    std::vector<FieldRow> expandedRows() const;
    // A row was expanded or collapsed in either tree (by the user or the view itself). The
    // twin follows; the result's list of expanded rows is rewritten unless the view re-expands
    // rows itself.
    void rowExpansionChanged(FieldRow row, bool expanded);
    FieldRow selectedRow() const { return m_selected; }
    // A row was selected in either tree (kNoFieldRow: a tree lost its selection).
    void selectRow(FieldRow row);
    double yOffset() const { return m_yOffset; }
    // The visible area of either tree moved to `y` (points from the top).
    void scrolled(double y);
    // Row numbers as the trees count them: the rows shown, top to bottom.
    std::size_t visibleRowCount() const;
    FieldRow rowAtVisibleNumber(std::size_t number) const;
    std::optional<std::size_t> visibleNumberOfRow(FieldRow row) const;

    // ---- Pages, response, log
    int currentTabIndex() const { return m_tab; }
    std::string tabButtonTitle() const { return m_tab == kMappingPage ? "Response" : "Mapping"; }
    // The button (with a sender: switches) and the segments (0 mapping, else response).
    void tabAction(bool fromSender = true);
    void segmentAction(int segment);
    const RichText& responseText() const { return m_response.text; }
    // The same text made ready for the view; never null.
    const std::shared_ptr<const DisplayText>& responseDisplay() const { return m_response.display; }
    // The bytes of an image response, shown as the picture after the response text's body
    // heading; empty for every other body.
    const std::string& responseImage() const { return m_response.image; }
    // A large body is being made ready; meanwhile the page names its size.
    bool isPreparingResponse() const;
    // Pretty/Raw: a JSON body shows laid out with indents (the stored body is never changed) or
    // exactly as it came. The choice holds for every result until changed; other bodies always
    // show as they came.
    bool responseCanBePretty() const { return m_response.json; }
    bool responseIsPretty() const { return m_response.pretty; }
    bool prettyResponseChosen() const { return m_prettyResponse; }
    void setPrettyResponse(bool pretty);
    void reloadResponseString();
    const RichText& logText() const;
    // The view's Run button. The window hands over its own Run command, so that the button is
    // enabled exactly when the toolbar's Run is and starts the same Apis; without a window it
    // starts the shown Api while that is idle.
    void setRunCommand(std::function<bool()> enabled, std::function<void()> run);
    // The window's Run command may have changed its enabled state.
    void runCommandChanged() { notifyChanged({DataMappingChange::Kind::Run}); }
    bool canStartApi() const;
    void startApi();
    void clearLog();

    // ---- Commands
    // The window offers the mapping commands only while the navigator's row is an Api; the
    // view's own menu and drags follow the same rule.
    void setCommandsActive(bool active);
    bool commandsActive() const { return m_commandsActive; }
    Enabling mappingCommandEnabling() const override;
    void mappingField() override;
    void smartAction() override;
    void createBeanObject() override;
    void removeProperty() override;
    // The drag of a JSON row onto its bean-side twin: mapping when the rule allows it.
    void mappingJsonFieldToBeanFieldAction();
    // Double-click on a JSON row: the value window for a "String" or "Number" row.
    bool viewFieldAction(FieldRow row);

    // ---- Find in the response (member names and values of the JSON tree)
    void find(const std::string& text);
    const std::string& findText() const { return m_findText; }
    bool isFinding() const;
    std::size_t findMatchCount() const { return m_matches.size(); }
    // The match shown, 0-based; none without matches.
    std::optional<std::size_t> currentMatchIndex() const;
    FieldRow currentMatch() const;
    void findNext();
    void findPrevious();

    // Runs what the worker threads handed back (tests without an event loop).
    void waitForBackgroundWork();

private:
    void apiSelectionChanged(const ApiSelectionChangedNotification& n);
    void resultSelectionChanged(const ApiResultSelectionChangedNotification& n);
    void treesChanged(const ApiFieldTreesChangedNotification& n);
    void beansChanged();
    void scheduleTrees();
    void ensureTrees();
    void landTrees(FieldTreesPtr trees);
    void reloadTables();
    void restoreExpansion();
    void recordExpansion();
    void storeYOffset();
    void treesBuilt(const FieldTreesPtr& built);
    void showMatch();
    void commandsChanged();
    std::shared_ptr<QEApiResult> selectedResult() const;
    QEProject* project() const;
    // The selected row pair of the current snapshot: both fields, or nulls.
    std::pair<FieldRef, FieldRef> selectedPair() const;
    // Runs a command on the selected row pair of current trees (nothing without one), in an
    // undo group of its own or not.
    using PairCommand = std::function<void(const FieldRef& json, const FieldRef& bean, QEProject& project)>;
    void actOnSelectedPair(bool undoGroup, const PairCommand& command);
    bool treesAreCurrent() const;

    std::shared_ptr<QEApi> m_api;
    FieldTreesPtr m_trees;
    std::unordered_set<FieldRow> m_expanded;
    FieldRow m_selected = kNoFieldRow;
    double m_yOffset = 0;
    int m_tab = kMappingPage;
    bool m_fromAutoExpand = false;
    bool m_treesScheduled = false;
    bool m_commandsActive = true;
    std::function<bool()> m_runEnabled;
    std::function<void()> m_run;
    ResponsePage m_response;
    bool m_prettyResponse = true;
    std::string m_findText;
    std::vector<FieldRow> m_matches;
    std::size_t m_matchIndex = 0;
    FieldTreesSearch m_search;
    BackgroundWork<ResponsePage> m_responseWork;
    std::shared_ptr<DataMappingViewController*> m_self;
    std::unique_ptr<FieldWindowController> m_fieldWindow;
};

}  // namespace vantor
