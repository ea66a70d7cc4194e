/*
 * Keeps a chain of scopes per thread: construction puts a scope at its head, destruction restores
 * the previous one. Requested asks the head alone, so scopes must end in reverse order.
 */
#include "media/cancel_scope.h"

namespace zx::media {
namespace {

thread_local ScopedCancel* t_current = nullptr;

}  // namespace

ScopedCancel::ScopedCancel(const std::atomic<bool>* cancel, const std::atomic<bool>* stop,
                           std::chrono::milliseconds limit)
    : cancel_(cancel),
      stop_(stop),
      deadline_(std::chrono::steady_clock::now() + limit),
      limited_(limit.count() > 0),
      previous_(t_current) {
    t_current = this;
}

ScopedCancel::~ScopedCancel() {
    t_current = previous_;
}

bool ScopedCancel::Requested() {
    const ScopedCancel* s = t_current;
    if (!s) return false;
    if (s->cancel_ && s->cancel_->load(std::memory_order_relaxed)) return true;
    if (s->stop_ && s->stop_->load(std::memory_order_relaxed)) return true;
    // Without a limit the deadline has already passed at construction, so limited_ is tested
    // first.
    return s->limited_ && std::chrono::steady_clock::now() >= s->deadline_;
}

}  // namespace zx::media
