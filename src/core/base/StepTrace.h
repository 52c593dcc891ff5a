#pragma once
// Wall-clock stamps of the steps a palette summon goes through (the hot key
// received, the window asked to show, its first frame drawn) and a typed
// query (the text taken, the search started after the typing pause, new
// rows, their first frame, each icon asked for and read), for the
// benchmarks that take them apart. Written to standard error as
//     lomantis-step <name> <milliseconds since 1970, to the microsecond>
// only when LOMANTIS_STEP_TRACE is set (read once); otherwise a call costs
// one load. Any thread: each line is one write.

#include <string_view>

namespace tavrin {

bool stepTraceEnabled();
void traceStep(std::string_view name);

}  // namespace tavrin
