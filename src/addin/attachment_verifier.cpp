#include "addin/attachment_verifier.h"

#include <algorithm>
#include <exception>
#include <system_error>
#include <utility>

namespace addin {

struct TAttachmentVerifier::TJob {
  office::ooxml::Package package;
  office::ooxml::OfficeApp app;
  size_t bytes = 0;  // what its parts declare
  enum { Queued, Running, Done } state = Queued;
  bool whole = false;
};

TAttachmentVerifier::TAttachmentVerifier(unsigned threads) : maxThreads_(threads) {}

TAttachmentVerifier::~TAttachmentVerifier() {
  {
    const std::lock_guard<std::mutex> hold(lock_);
    stop_ = true;
  }
  changed_.notify_all();
  for (std::thread& t : threads_) t.join();
}

unsigned TAttachmentVerifier::DefaultThreads() {
  const unsigned hardware = std::thread::hardware_concurrency();
  return hardware > 1 ? hardware - 1 : 1;
}

size_t TAttachmentVerifier::Add(const os::Text& copyFile, office::ooxml::OfficeApp app) {
  auto job = std::make_unique<TJob>();
  job->package = office::ooxml::Package::FromFile(copyFile);
  job->app = app;
  job->bytes = job->package.DeclaredBytes();
  size_t ticket = 0;
  {
    const std::lock_guard<std::mutex> hold(lock_);
    ticket = jobs_.size();
    jobs_.push_back(std::move(job));
    // Threads start with the jobs, up to the bound. One that cannot be started is not needed:
    // the calling thread runs what no thread takes.
    if (threads_.size() < maxThreads_) {
      try {
        threads_.emplace_back([this] { Work(); });
      } catch (const std::system_error&) {
        maxThreads_ = static_cast<unsigned>(threads_.size());
      }
    }
  }
  changed_.notify_one();
  return ticket;
}

void TAttachmentVerifier::Run(TJob& job) {
  try {
    office::ooxml::VerifyOpensWhole(job.package, job.app);
    job.whole = true;
  } catch (...) {
    // Whatever failed (a damaged or too large document, no memory), it does not open whole.
    job.whole = false;
  }
  // The file and what was read of it go now, not when the check ends.
  job.package = office::ooxml::Package();
}

bool TAttachmentVerifier::MayBeginNext() const {
  if (next_ >= jobs_.size()) return false;
  const size_t bytes = jobs_[next_]->bytes;
  return running_ == 0 || (bytes <= kVerifyingBytes && runningBytes_ <= kVerifyingBytes - bytes);
}

void TAttachmentVerifier::Work() {
  std::unique_lock<std::mutex> hold(lock_);
  for (;;) {
    changed_.wait(hold, [this] { return stop_ || MayBeginNext(); });
    if (stop_) return;
    TJob& job = *jobs_[next_++];
    job.state = TJob::Running;
    ++running_;
    runningBytes_ += job.bytes;
    hold.unlock();
    Run(job);
    hold.lock();
    --running_;
    runningBytes_ -= job.bytes;
    job.state = TJob::Done;
    changed_.notify_all();
  }
}

bool TAttachmentVerifier::OpensWhole(size_t ticket) {
  std::unique_lock<std::mutex> hold(lock_);
  TJob& job = *jobs_.at(ticket);
  if (job.state == TJob::Queued) {
    // Not begun: run here the jobs up to it, in order (the threads take them in order too).
    while (next_ <= ticket) {
      TJob& first = *jobs_[next_++];
      first.state = TJob::Running;
      hold.unlock();
      Run(first);
      hold.lock();
      first.state = TJob::Done;
      changed_.notify_all();
    }
  }
  changed_.wait(hold, [&] { return job.state == TJob::Done; });
  return job.whole;
}

}  // namespace addin
