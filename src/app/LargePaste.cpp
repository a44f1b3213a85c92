/*
 * Puts a yes-or-no question between a big paste and its effect: small counts pass silently, larger
 * ones go to the user through the host.
 */
#include "LargePaste.h"

namespace vantor {

std::string largePasteQuestion(std::size_t rows, std::string_view what)
{
    // The count with its thousands grouped, so the size reads at a glance.
    std::string digits = std::to_string(rows);
    std::string grouped;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits still to come: for 50000 at i = 2, 5 - 2 = 3, giving 50,000.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            grouped += ',';
        grouped += digits[i];
    }
    return "Paste " + grouped + " " + std::string(what) + "?";
}

bool confirmLargePaste(UiHost& host, std::size_t rows, std::string_view what)
{
    if (rows <= kPasteRowsWithoutAsking)
        return true;
    Alert alert = Alert::confirm(largePasteQuestion(rows, what));
    alert.informativeText = "That many rows at once may take a moment to show.";
    return host.runAlert(alert) == 0;
}

}  // namespace vantor
