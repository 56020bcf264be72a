#pragma once
// A file that readers must never see half-written, replaced again and again
// (the OpenMetrics file, read by node_exporter at any moment): the new text
// goes to a file beside it, which is then renamed over it. The file beside
// is named after it with ".tmp-" and the process id appended, so it does not
// end in ".prom" and the textfile collector never reads it.

#include <string>

// False with Error set when the text could not be written or put in place;
// whatever was at Path is then left as it was. Path must name a plain file
// (or nothing yet): anything else there is refused, never replaced.
bool ReplaceFile(const std::string& Path, const std::string& Text, std::string& Error);
