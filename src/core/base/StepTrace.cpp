/*
 * Writes one time-stamped line to standard error per step when the environment variable turns
 * tracing on.
 */
#include "core/base/StepTrace.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace tavrin {

bool stepTraceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("LOMANTIS_STEP_TRACE");
        // Unset, empty and exactly "0" mean off; anything else, even "00", means on.
        return value && *value && std::string_view(value) != "0";
    }();
    return enabled;
}

void traceStep(std::string_view name) {
    if (!stepTraceEnabled()) return;
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char line[160];
    // Seconds 5 and nanoseconds 123456789 print as 5123.456. Capping the name at 100 bytes leaves
    // room in the buffer for the number and newline.
    const int length = std::snprintf(line, sizeof line, "lomantis-step %.*s %lld.%03ld\n",
                                     static_cast<int>(std::min<std::size_t>(name.size(), 100)), name.data(),
                                     static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000,
                                     static_cast<long>(now.tv_nsec % 1000000 / 1000));
    if (length > 0) (void)!::write(STDERR_FILENO, line, static_cast<std::size_t>(length));
}

}  // namespace tavrin
