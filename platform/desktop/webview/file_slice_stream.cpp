/*
 * Serves a byte range of an open file as a GInputStream. The constructor function hands the stream
 * a share of the FileBody and counts it in MemoryHeadroom; read_fn advances a private position
 * through the range, and finalize gives back the body and the count before it runs the owner's
 * callback.
 */
#include "platform/desktop/webview/file_slice_stream.h"

#include <algorithm>
#include <cerrno>

#include "platform/desktop/webview/memory_headroom.h"

namespace platform {
namespace {

struct FileSliceStream {
  GInputStream parent;
  // Held by pointer because GObject allocates the instance as raw memory and runs no C++
  // constructor or destructor; finalize deletes both.
  std::shared_ptr<FileBody>* body;
  std::function<void()>* on_finalize;
  std::uint64_t position;
};

struct FileSliceStreamClass {
  GInputStreamClass parent_class;
};

GType file_slice_stream_get_type();
G_DEFINE_TYPE(FileSliceStream, file_slice_stream, G_TYPE_INPUT_STREAM)

gssize read_fn(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  auto* self = reinterpret_cast<FileSliceStream*>(stream);
  if (g_cancellable_set_error_if_cancelled(cancellable, error)) return -1;
  const FileBody& body = **self->body;
  const std::uint64_t left = body.length() - self->position;
  // Clamped to the range: with length 100, position 90 and count 64, only 10 bytes are asked for.
  const auto wanted = static_cast<size_t>(std::min<std::uint64_t>(left, count));
  // Zero tells GIO the stream has ended; returning here also spares a finished stream the wait for
  // memory.
  if (wanted == 0) return 0;
  MemoryHeadroom::shared().wait_for_room();
  for (;;) {
    // pread leaves the descriptor's own offset alone, so streams that share one body cannot
    // disturb each other.
    const ssize_t n = ::pread(body.fd(), buffer, wanted, static_cast<off_t>(body.offset() + self->position));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved first, since the calls that build the error may change errno.
      const int code = errno;
      g_set_error_literal(error, G_IO_ERROR, g_io_error_from_errno(code), g_strerror(code));
      return -1;
    }
    // 0 before the end: the file shrank meanwhile, and the body ends early.
    self->position += static_cast<std::uint64_t>(n);
    return n;
  }
}

gboolean close_fn(GInputStream*, GCancellable*, GError**) { return TRUE; }

void finalize(GObject* object) {
  auto* self = reinterpret_cast<FileSliceStream*>(object);
  // The body's share is dropped before the callback, so the callback can count on this stream no
  // longer holding the file.
  delete self->body;
  MemoryHeadroom::shared().stream_closed();
  if (self->on_finalize && *self->on_finalize) (*self->on_finalize)();
  delete self->on_finalize;
  G_OBJECT_CLASS(file_slice_stream_parent_class)->finalize(object);
}

void file_slice_stream_class_init(FileSliceStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = read_fn;
  G_INPUT_STREAM_CLASS(klass)->close_fn = close_fn;
}

void file_slice_stream_init(FileSliceStream* self) {
  self->body = nullptr;
  self->on_finalize = nullptr;
  self->position = 0;
}

}  // namespace

GInputStream* file_slice_stream_new(std::shared_ptr<FileBody> body, std::function<void()> on_finalize) {
  auto* self = static_cast<FileSliceStream*>(g_object_new(file_slice_stream_get_type(), nullptr));
  self->body = new std::shared_ptr<FileBody>(std::move(body));
  self->on_finalize = new std::function<void()>(std::move(on_finalize));
  MemoryHeadroom::shared().stream_opened();
  return G_INPUT_STREAM(self);
}

}  // namespace platform
