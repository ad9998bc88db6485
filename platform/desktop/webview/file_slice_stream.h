#pragma once
// A GInputStream over part of an open file (a FileBody): each read takes
// the next piece with pread, so the file is sent without being held in
// memory. GIO runs the reads of a stream like this one on its own worker
// threads when they are asked for asynchronously, as WebKit does. Each read
// first waits for room (see memory_headroom.h).
#include <gio/gio.h>

#include <functional>
#include <memory>

#include "platform/core/file_body.h"

namespace platform {

// `on_finalize` runs once the stream is gone (closed or not), on whatever
// thread drops the last reference.
GInputStream* file_slice_stream_new(std::shared_ptr<FileBody> body, std::function<void()> on_finalize);

}  // namespace platform
