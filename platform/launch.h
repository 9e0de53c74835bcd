// Finding a program and starting it as a separate, detached process: what the
// registry import needs of the shell service.
#pragma once

#include <string>
#include <vector>

namespace installer::platform {

// The full path of the program `name`. A name with a "/" is taken as a path
// (relative to the current directory unless it begins with "/"); a bare name
// is looked up in the folders of PATH, in order (an empty entry meaning the
// current directory; without PATH the system's default search path). Returns
// the first candidate that is a regular file the process may execute, made
// absolute; "" when there is none, or when `name` is empty.
std::string FindProgram(const std::string& name);

// Starts `program` with the arguments `args` (each passed as one argument,
// unchanged and unquoted; the program's own name is added in front as
// argument 0) in `working_directory` ("" for the current directory), fully
// detached: in a new session, with standard input and output on /dev/null,
// with no other descriptor of this process, with default signal handling.
// `program` is a path, or a bare name looked up as FindProgram does.
// Returns true when the program was started (its exec succeeded); false when
// it could not be found, the working directory could not be entered, or the
// exec failed. The program is not waited for, and no zombie is left: the
// intermediate process is reaped before the call returns and the program
// itself belongs to init (or the nearest subreaper).
bool StartDetached(const std::string& program, const std::vector<std::string>& args,
                   const std::string& working_directory);

}  // namespace installer::platform
