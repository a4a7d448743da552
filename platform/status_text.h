// The words for what went wrong with a file: the one place where a Status
// becomes a sentence a person can act on (the four programs show fixed
// messages instead).
#ifndef PLATFORM_STATUS_TEXT_H_
#define PLATFORM_STATUS_TEXT_H_

#include <string>

#include "platform/status.h"

namespace card_ferry {

// Why, in a few lowercase words: "the disk is full", "it is a folder".
std::string ReasonText(const Status& status);

// A whole message for a source that could not be read: "There is no such
// file." or "File could not be read: permission denied."
std::string ReadFailureText(const Status& status);

// A whole message for a target that could not be written: "File exists;
// give --force to replace it." or "File could not be written: the disk is
// full."
std::string WriteFailureText(const Status& status);

}  // namespace card_ferry

#endif  // PLATFORM_STATUS_TEXT_H_
