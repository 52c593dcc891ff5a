#pragma once
// Writes the privacy-safe diagnostic report. Stateless; the settings window
// drives it through the model.

#include "core/async/Task.h"

#include <expected>
#include <filesystem>
#include <string>

namespace tavrin {

class DiagnosticExportService {
public:
    virtual ~DiagnosticExportService() = default;

    // The error is a Chinese sentence, localised when shown.
    virtual Task<std::expected<void, std::string>> exportReport(std::filesystem::path destination) = 0;
};

}  // namespace tavrin
