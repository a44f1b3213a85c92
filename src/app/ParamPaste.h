#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "UiHost.h"
#include "model/QEParam.h"

namespace vantor {

// The columns of a parameter table (Name, Key, Value, Type) and a cell's text; a "File"
// parameter shows its file name as its value where `fileNames` holds.
const std::vector<std::string>& paramColumnTitles();
std::string paramCellText(const QEParam& param, std::size_t column, bool fileNames);

// One parameter list as the paste rules of the Api and project views see it: a group's GET
// parameters or POST data, or a project's common ones.
struct ParamPasteTarget {
    ParamList params;  // the list as it is now
    bool isPost = false;
    // Whether copied "File" parameters may come in (an Api's POST data only).
    bool acceptsFileParams = false;
    std::function<void(const ParamList&)> insert;  // insertParams:isPost:
    // Asked before a paste that adds more than kPasteRowsWithoutAsking parameters; none: never.
    UiHost* host = nullptr;
};

// Pastes clipboard text into a parameter list:
// - a query text or an address (NewParam, NewApi): its pairs, in the order of their keys;
// - a JSON object that is no model object (NewBean): its members in plain key order, numbers
//   as their text, text as it is, other values as no value;
// - for these, inside one undo group, a parameter of the list with exactly that key (for POST
//   data only a "String" or "Number" one) takes the value through the keyed setter, other keys
//   make new parameters named and keyed after them, all inserted at the end at once;
// - copied parameters (Param, ParamArray): inserted at the end with names and keys made
//   unique and the list's method; "File" ones only where the list accepts them.
// New parameters are named (the unique-name rule against the list as it was) in constant time
// each. A paste that would add more than kPasteRowsWithoutAsking parameters asks first; No
// pastes nothing. Other kinds do nothing. Returns whether the list or a value changed.
bool pasteIntoParamList(const ParamPasteTarget& target, std::string_view text);

}  // namespace vantor
