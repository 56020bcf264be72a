#pragma once
// Writing reports (JSON, SVG, tables) where the command line says, without
// replacing what is not ours to replace. A report path is "-" (standard
// output) or a file name, taken by what it names:
//   - a regular file, or a name not taken yet: the whole text goes to a
//     temporary file beside it, which then replaces it (QSaveFile), so a
//     failed write leaves the old file, or nothing, as it was;
//   - a FIFO or a character device (/dev/null, /dev/stdout, a terminal): it
//     is written in place, as a shell's redirection writes it (a FIFO waits
//     for its reader);
//   - a symbolic link: what it points to, by these rules; the link stays;
//   - refused: a folder, a block device, a socket, a name that is not valid
//     UTF-8 (it would be written under another name), and any file or folder
//     this process may not write.
// The same file may take only one report: two paths are compared by the
// files they name, not by their spelling (only /dev/null may take several).
//
//   std::string Error;
//   if (!CheckReportPaths({{"--json", Json}, {"--chart", Chart}}, Error)) ...  // before the run
//   ...
//   if (!WriteReport(Json, Text, Error)) ...                                  // after it
//   if (!StandardOutputWritten(Error)) ...                                    // at the end
//
// Errors are one line naming the file and the system's reason.

#include <string>
#include <string_view>
#include <vector>

// One report path as the command line gave it: the option, for messages,
// and the path; an empty path is no report.
struct TReportPath {
  std::string Option;
  std::string Path;
  bool Input = false;  // read, not written: only compared with the others
};

// True when Path can be written now, without touching anything; else Why
// says what is in the way ("it is a folder", "permission denied in 'out'").
bool ReportPathWritable(const std::string& Path, std::string& Why);

// Checks every path that is set: each can be written, no two name the same
// file, at most one takes standard output. False with Error ("--json:
// cannot write 'x': it is a folder") on the first that fails.
bool CheckReportPaths(const std::vector<TReportPath>& Paths, std::string& Error);

// True when A and B name the same file ("-" names standard output's).
bool SameReportFile(const std::string& A, const std::string& B);

// True when Path ("-" or a file) is where standard output goes, so that a
// table printed there would end up inside the report.
bool ReportGoesToStandardOutput(const std::string& Path);

// Writes Text, a program's table, to standard output, or to standard error
// where one of ReportPaths takes standard output (as "-", /dev/stdout or the
// file it is redirected to), so that the table never ends up inside a
// report. False with Error set when standard output lost it.
bool WriteTable(const std::vector<std::string>& ReportPaths, std::string_view Text, std::string& Error);

// Writes Text to Path by the rules above. False with Error set, naming Path
// and the reason, when any of it could not be written.
bool WriteReport(const std::string& Path, std::string_view Text, std::string& Error);

// Flushes standard output: false with Error set if anything written to it
// (by WriteReport("-") or stdio) was lost.
bool StandardOutputWritten(std::string& Error);
