#pragma once
// Why a safetensors weights file was refused. `describe` gives the
// user-facing simplified-Chinese text; `tensor` names the offending entry
// (untrusted text from the file, cut to 120 bytes; show it as plain text).
// Pure; any thread.

#include <string>

namespace tavrin {

struct SafetensorsError {
    enum class Kind {
        unreadable,          // the file could not be read, or is too large
        invalidHeaderSize,   // the 8-byte length is missing, zero, too large or past the end
        invalidHeader,       // the header is not a JSON object of tensor entries
        invalidEntry,        // an entry lacks or mistypes dtype, shape or data_offsets
        unsupportedType,     // a dtype other than F32, F16 or BF16
        outOfBounds,         // data_offsets reversed or past the end of the data
        shapeMismatch,       // the shape's element count does not fill the byte range
        overlap,             // two tensors share bytes
        missingTensor,       // the model needs a tensor the file lacks
        unexpectedShape,     // a tensor's shape differs from what the model's config says
    };

    Kind kind = Kind::unreadable;
    std::string tensor;

    static SafetensorsError of(Kind kind, std::string_view tensor = {});

    bool operator==(const SafetensorsError&) const = default;
};

std::string describe(const SafetensorsError& error);

}  // namespace tavrin
