/*
 * Readies the model for a show through a fixed order of calls: at most one reset, then any
 * restored query with its focus request, then the front process ID.
 */
#include "panel/PaletteModel.h"

namespace tavrin {

void preparePaletteModel(PaletteModel& model, SearchMode mode, std::optional<std::int32_t> frontProcessID) {
    std::optional<std::string> pending;
    // Taken only for a local show, so showing another mode leaves a pending query with the model.
    if (mode == SearchMode::local) pending = model.takePendingRestoredLocalQuery();
    if (mode != SearchMode::local || pending) {
        model.resetForPresentation(mode);
        if (pending) {
            model.restoreQueryAwaitingSubmission(*pending);
            model.requestFocus();
        }
    } else if (!model.resumeDismissedLocalSearch()) {
        model.resetForPresentation(SearchMode::local);
    }
    model.updateFrontmostProcessID(frontProcessID);
}

}  // namespace tavrin
