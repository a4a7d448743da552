// The words for what went wrong with a file: the one place where cardferry
// turns a Status into a sentence a person can act on.
#ifndef CLI_FAILURE_TEXT_H_
#define CLI_FAILURE_TEXT_H_

#include <string>

#include "platform/status.h"

namespace card_ferry::cli {

// Why, in a few lowercase words: "the disk is full", "it is a folder".
std::string ReasonText(const Status& status);

// A whole message for a source that could not be read: "There is no such
// file." or "File could not be read: permission denied."
std::string ReadFailureText(const Status& status);

// A whole message for a target that could not be written: "File exists;
// give --force to replace it." or "File could not be written: the disk is
// full."
std::string WriteFailureText(const Status& status);

}  // namespace card_ferry::cli

#endif  // CLI_FAILURE_TEXT_H_
