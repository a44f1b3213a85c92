/*
 * Answers both kinds of import with a refusal and its message, without reading the text or the
 * options.
 */
#include "import/Import.h"

namespace vantor {

ImportResult importPostman(std::string_view, const ImportOptions&)
{
    return ImportResult::refused("Importing collections is not available in this build.");
}

ImportResult importOpenApi(std::string_view, const ImportOptions&)
{
    return ImportResult::refused("Importing API descriptions is not available in this build.");
}

}  // namespace vantor
