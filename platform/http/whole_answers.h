// Whole answers: an answer whose body is in a sealed file and whose head repeats
// (the same page, asked for the same way, within the second its Date names) is kept
// whole, head and body, in a sealed file of its own, so that it leaves in one
// sendfile rather than a send of the head and a sendfile of the body.
//
// Each I/O thread keeps a few such files, one per body it sends often: a file is
// made once the same head has gone out kWholeAfter times in a row with that body,
// and dropped when the second passes (its Date is then stale) or another body
// takes its place. A head that never repeats (a cookie of its own, say) costs a
// comparison and is sent as before. The bytes sent are the answer's, whichever way
// they leave: a file is used only for a head equal to the one it holds.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/http/exchange.h"
#include "platform/http/sealed_bytes.h"

namespace platform::http::detail {

// How many times the same head goes out with a body before the two are kept whole.
inline constexpr unsigned kWholeAfter = 8;

// Bodies longer than this are never copied whole: their own sending costs far
// more than the second system call, and each copy is memory held per thread.
inline constexpr size_t kMaxWholeBody = 64 * 1024;

// On the thread that sends answer: the file holding answer's head and body, or
// nullptr when there is none (yet). answer's body must be in a sealed file
// (Answer::file) for one to be kept.
std::shared_ptr<const SealedBytes> FindWholeAnswer(const Answer& answer);

}  // namespace platform::http::detail
