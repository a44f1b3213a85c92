#pragma once

#include <functional>

namespace vantor {

// What the main window needs of the data mapping view: which of the four mapping commands the
// selected row pair allows (the mapping engine's rules), and the commands themselves. The
// mapping view's controller implements it; the window enables its toolbar and menu from it.
class DataMappingCommands {
public:
    struct Enabling {
        bool addMapping = false;
        bool smart = false;
        bool createObject = false;
        bool removeProperty = false;
    };

    virtual ~DataMappingCommands() = default;
    virtual Enabling mappingCommandEnabling() const = 0;
    virtual void mappingField() = 0;
    virtual void smartAction() = 0;
    virtual void createBeanObject() = 0;
    virtual void removeProperty() = 0;

    // Called when the enabling may have changed (another row pair, new trees); the window
    // re-evaluates its mapping commands.
    std::function<void()> onEnablingChanged;
};

}  // namespace vantor
